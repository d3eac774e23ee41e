#include "core/client-protocol/attachment_upload.h"

#include <chrono>
#include <utility>

#include "core/base/json_value.h"
#include "core/client-protocol/account_api_transport.h"
#include "core/client-protocol/answer_body_bounds.h"
#include "core/client-protocol/file_body_source.h"
#include "core/client-protocol/retry_schedule.h"
#include "core/client-protocol/url_paths.h"
#include "core/runtime/clock.h"

namespace tavrin::client_protocol::attachment {
namespace {

constexpr int kUploadAttempts = 3;
constexpr double kUploadDelays[] = {0.5, 1.5};
constexpr int kPendingAttempts = 3;
constexpr double kPendingDelay = 0.4;

std::string origin_of(const AttachmentContext& context) { return context.origin ? context.origin() : std::string(); }

runtime::Async<void> jittered_sleep(std::shared_ptr<RandomSource> random, double seconds) {
  const double wait = seconds * jitter_factor(*random);
  co_await runtime::sleep_for(duration_from_seconds(wait));
}

// One authorized exchange, its failure mapped onto the upload's failures.
runtime::Async<Expected<HttpAnswer, UploadError>> send_authorized(AttachmentContext context, HttpRequest request) {
  auto authorization = context.authorization;
  auto sent = co_await authorization->send(std::move(request), kAccountAnswerBound, context.scope_ended);
  if (!sent) co_return tl::unexpected(UploadError::from_request_failure(sent.error()));
  co_return std::move(*sent);
}

}  // namespace

bool is_bare_file_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

Expected<std::vector<std::uint8_t>, std::string> read_bounded_blocking(const std::filesystem::path& path,
                                                                       std::uint64_t largest) {
  auto source = FileBodySource::open_blocking(path, largest);
  if (!source) return tl::unexpected(std::move(source.error()));
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>((*source)->size()));
  if (!(*source)->read_at(0, bytes)) return tl::unexpected(std::string("file_unreadable"));
  return bytes;
}

runtime::Async<UploadOutcome> upload(AttachmentContext context, UploadItem item, bool not_pending) {
  if (!is_bare_file_name(item.stored_name) || !context.folder) {
    co_return UploadFailed{"file_missing", false};
  }
  const std::filesystem::path path = *context.folder / item.stored_name;
  // The file is opened (and its size bounded) on the blocking pool; its bytes
  // are read in frames while they are sent, never held whole in memory.
  auto open_job = [path] { return FileBodySource::open_blocking(path, kLargestUpload); };
  auto opened = co_await runtime::run_blocking(std::move(open_job));
  if (!opened) co_return UploadFailed{"file_unreadable", false};
  if (!*opened) co_return UploadFailed{opened->error(), false};
  const std::shared_ptr<FileBodySource> source = std::move(**opened);

  const UploadKind kind = upload_kind(item.kind_text);
  HttpRequest request;
  request.method = HttpMethod::post;
  request.url = upload_url(origin_of(context), kind, item.file_name, item.upload_id, not_pending);
  request.headers.set_text("Content-Type", item.media_type.empty() ? "application/octet-stream" : item.media_type);
  request.body_source = source;

  std::optional<UploadError> last;
  for (int attempt = 0; attempt < kUploadAttempts; ++attempt) {
    if (attempt > 0) co_await jittered_sleep(context.random, kUploadDelays[attempt - 1]);
    HttpRequest copy = request;
    auto sent = co_await send_authorized(context, std::move(copy));
    if (sent) {
      auto reference = parse_upload_answer(kind, *sent);
      if (reference) co_return Uploaded{std::move(*reference)};
      last = std::move(reference.error());
    } else {
      last = std::move(sent.error());
    }
    // A file that shrank or could not be read while it was sent is a file
    // fault, not a network one: trying again cannot help.
    if (source->read_failed()) co_return UploadFailed{"file_unreadable", false};
    if (!last->is_transient()) break;
  }
  co_return UploadFailed{last->code(), last->may_succeed_later()};
}

runtime::Async<Expected<void, UploadError>> send_requiring_success(AttachmentContext context, HttpRequest request) {
  auto sent = co_await send_authorized(std::move(context), std::move(request));
  if (!sent) co_return tl::unexpected(std::move(sent.error()));
  if (!sent->is_success()) co_return tl::unexpected(UploadError::http(sent->head.status));
  co_return Expected<void, UploadError>{};
}

runtime::Async<void> register_pending(AttachmentContext context, std::string upload_id, std::string reference) {
  HttpRequest request;
  request.method = HttpMethod::post;
  request.url = std::string(origin_without_trailing_slashes(origin_of(context))) + "/api/attachments/pending";
  json::JsonObject body;
  body.insert("upload_id", json::JsonValue::from_str(std::move(upload_id)));
  body.insert("ref", json::JsonValue::from_str(std::move(reference)));
  request.with_json_body(json::JsonValue::from_object(std::move(body)));
  for (int attempt = 0; attempt < kPendingAttempts; ++attempt) {
    if (attempt > 0) co_await jittered_sleep(context.random, kPendingDelay);
    HttpRequest copy = request;
    auto sent = co_await send_requiring_success(context, std::move(copy));
    if (sent || !sent.error().is_transient()) co_return;
  }
}

runtime::Async<bool> discard_pending(AttachmentContext context, std::string upload_id) {
  if (upload_id.empty()) co_return false;
  auto path = ApiPath::push_segment(ApiPath::parse("api/attachments/pending"), upload_id);
  if (!path) co_return false;
  HttpRequest request;
  request.method = HttpMethod::del;
  request.url = path->to_url(origin_without_trailing_slashes(origin_of(context)));
  auto sent = co_await send_requiring_success(std::move(context), std::move(request));
  co_return sent.has_value();
}

}  // namespace tavrin::client_protocol::attachment
