#include "core/client-protocol/attachment_answers.h"

#include <span>

#include "core/base/json_text.h"
#include "core/client-protocol/url_paths.h"

namespace tavrin::client_protocol::attachment {
namespace {


// The text under `key` when it is a non-empty text.
std::optional<std::string> non_empty_text(const json::JsonValue& object, std::string_view key) {
  const json::JsonValue* value = object.get(key);
  if (value == nullptr) return std::nullopt;
  const auto text = value->as_str();
  if (!text || text->empty()) return std::nullopt;
  return std::string(*text);
}

}  // namespace

UploadError UploadError::from_request_failure(const AuthorizationError& error) {
  if (error.is<AuthorizationError::Transport>()) return transport();
  if (const auto* confirmation = std::get_if<AuthorizationError::UserConfirmation>(&error.value())) {
    return user_confirmation(confirmation->code);
  }
  return no_token();
}

std::string UploadError::code() const {
  switch (kind_) {
    case Kind::user_confirmation:
      return confirmation_;
    case Kind::no_token:
      return "no_token";
    case Kind::transport:
      return "transport";
    case Kind::http:
      return "http_" + std::to_string(status_);
    case Kind::too_large:
      return "too_large";
    case Kind::invalid_response:
      return "invalid_response";
    case Kind::invalid_reference:
      return "invalid_reference";
    case Kind::body_over_bound:
      break;
  }
  return "body_over_bound";
}

bool UploadError::is_transient() const {
  return kind_ == Kind::transport || (kind_ == Kind::http && (status_ == 429 || status_ == 503));
}

bool UploadError::may_succeed_later() const {
  return is_transient() || kind_ == Kind::no_token || (kind_ == Kind::http && status_ == 401);
}

UploadKind upload_kind(std::string_view kind_text) {
  if (kind_text == "blobs") return UploadKind::blob;
  if (kind_text == "issue_reports") return UploadKind::issue_report;
  return UploadKind::chat_attachment;
}

std::string_view upload_path(UploadKind kind) {
  switch (kind) {
    case UploadKind::blob:
      return "api/blobs";
    case UploadKind::issue_report:
      return "api/issue-reports/attachments";
    case UploadKind::chat_attachment:
      break;
  }
  return "api/attachments";
}

std::string upload_url(std::string_view origin, UploadKind kind, std::string_view file_name,
                       std::string_view upload_id, bool not_pending) {
  QueryPairs query{{"filename", std::string(file_name)}, {"upload_id", std::string(upload_id)}};
  if (kind == UploadKind::chat_attachment && not_pending) query.emplace_back("pending", "0");
  return ApiPath::parse(upload_path(kind)).to_url(origin_without_trailing_slashes(origin), query);
}

Expected<std::string, UploadError> parse_upload_answer(UploadKind kind, const HttpAnswer& answer) {
  if (!answer.body) return tl::unexpected(UploadError::body_over_bound(answer.head.status));
  if (!answer.is_success()) {
    if (answer.head.status == 413) return tl::unexpected(UploadError::too_large());
    return tl::unexpected(UploadError::http(answer.head.status));
  }
  const UploadError invalid = UploadError::invalid_response();
  auto parsed = json::parse(std::span<const std::uint8_t>(*answer.body));
  if (!parsed || !parsed->is_object()) return tl::unexpected(invalid);
  if (kind == UploadKind::blob) {
    auto reference = non_empty_text(*parsed, "blob_ref");
    if (!reference) return tl::unexpected(invalid);
    return std::move(*reference);
  }
  const json::JsonValue* status = parsed->get("status");
  if (status == nullptr || status->as_str() != std::optional<std::string_view>("ok")) {
    return tl::unexpected(invalid);
  }
  auto reference = non_empty_text(*parsed, "ref");
  if (!reference) return tl::unexpected(invalid);
  return std::move(*reference);
}

bool is_blob_id(std::string_view reference) {
  if (reference.size() != 36) return false;
  for (std::size_t i = 0; i < reference.size(); ++i) {
    const char c = reference[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
      return false;
    }
  }
  return true;
}

std::optional<std::string> download_url(std::string_view origin, std::string_view reference,
                                        AttachmentVariant variant) {
  const std::string_view base = origin_without_trailing_slashes(origin);
  if (is_blob_id(reference)) {
    std::string url = std::string(base) + "/api/blobs/" + std::string(reference);
    if (variant == AttachmentVariant::thumbnail) url += "/thumb";
    if (variant == AttachmentVariant::animation) url += "/animation";
    return url;
  }
  std::optional<ApiPath> path = ApiPath::parse("api/attachments");
  bool any = false;
  const ApiPath pieces = ApiPath::parse(reference);
  for (const auto& piece : pieces.segments()) {
    if (piece.empty()) continue;
    path = ApiPath::push_segment(std::move(*path), piece);
    if (!path) return std::nullopt;
    any = true;
  }
  if (!any) return std::nullopt;
  if (variant == AttachmentVariant::thumbnail) path = ApiPath::push_segment(std::move(*path), "thumbnail");
  if (variant == AttachmentVariant::animation) path = ApiPath::push_segment(std::move(*path), "animation");
  return path->to_url(base);
}

BodyBound download_bound(std::string_view reference, AttachmentVariant variant) {
  if (variant == AttachmentVariant::thumbnail) return BodyBound{"picture", 8'388'608, BoundKind::bounded_named};
  if (is_blob_id(reference)) return BodyBound{"attachment_blob", 20'971'520, BoundKind::bounded_named};
  return BodyBound{"attachment_original", 104'857'600, BoundKind::bounded_named};
}

PictureFetch classify_picture(Expected<std::vector<std::uint8_t>, UploadError> fetched) {
  if (fetched) return PictureBytes{std::move(*fetched)};
  const UploadError& error = fetched.error();
  const auto by_status = [](std::uint16_t status) -> PictureFetch {
    if (status == 401 || status == 429 || (status >= 500 && status <= 599)) return PictureLater{};
    return PictureGone{PictureGone::Reason::http, status};
  };
  switch (error.kind()) {
    case UploadError::Kind::http:
      return by_status(error.status());
    case UploadError::Kind::too_large:
      return PictureGone{PictureGone::Reason::too_large, 0};
    case UploadError::Kind::body_over_bound:
      if (error.status() == 200) return PictureGone{PictureGone::Reason::too_large, 0};
      return by_status(error.status());
    case UploadError::Kind::invalid_reference:
      return PictureGone{PictureGone::Reason::invalid_reference, 0};
    default:
      break;
  }
  return PictureLater{};
}

}  // namespace tavrin::client_protocol::attachment
