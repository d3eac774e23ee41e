#pragma once

// The pure half of attachment transfers: the failure record shared by uploads
// and downloads, the upload kinds and their URLs, and the reading of the
// backend's upload answer.
//
// Readers of outside bytes: they never fail other than by value. Plain values
// and pure functions; no thread affinity.

#include <cstdint>
#include <string>
#include <string_view>
#include <optional>
#include <variant>
#include <vector>

#include "core/base/expected.h"
#include "core/client-protocol/authorization_error.h"
#include "core/client-protocol/http_request.h"

namespace tavrin::client_protocol::attachment {

// The largest file sent; a file of exactly this size is sent.
inline constexpr std::uint64_t kLargestUpload = 104'857'600;

class UploadError {
 public:
  enum class Kind : std::uint8_t {
    user_confirmation,
    no_token,
    transport,
    http,
    too_large,
    invalid_response,
    invalid_reference,
    body_over_bound,
  };

  // Carries the user-confirmation failure's code text.
  [[nodiscard]] static UploadError user_confirmation(std::string code) {
    return UploadError(Kind::user_confirmation, 0, std::move(code));
  }
  [[nodiscard]] static UploadError no_token() { return UploadError(Kind::no_token); }
  [[nodiscard]] static UploadError transport() { return UploadError(Kind::transport); }
  [[nodiscard]] static UploadError http(std::uint16_t status) { return UploadError(Kind::http, status); }
  [[nodiscard]] static UploadError too_large() { return UploadError(Kind::too_large); }
  [[nodiscard]] static UploadError invalid_response() { return UploadError(Kind::invalid_response); }
  [[nodiscard]] static UploadError invalid_reference() { return UploadError(Kind::invalid_reference); }
  // With the answer's status, when one came (downloads).
  [[nodiscard]] static UploadError body_over_bound(std::uint16_t status) {
    return UploadError(Kind::body_over_bound, status);
  }

  // A failure of the authorized send: transport failures become Transport,
  // user-confirmation failures keep their code, every other case (the
  // refresh failures, an ended session, an unavailable session) is NoToken.
  [[nodiscard]] static UploadError from_request_failure(const AuthorizationError& error);

  [[nodiscard]] Kind kind() const { return kind_; }
  // The HTTP status of `http` and `body_over_bound`; 0 otherwise.
  [[nodiscard]] std::uint16_t status() const { return status_; }
  // "no_token", "transport", "http_<status>", "too_large", "invalid_response",
  // "invalid_reference", "body_over_bound", or the user-confirmation code.
  [[nodiscard]] std::string code() const;
  // Transport, or an HTTP 429 or 503.
  [[nodiscard]] bool is_transient() const;
  // Transient, NoToken, or an HTTP 401.
  [[nodiscard]] bool may_succeed_later() const;

  friend bool operator==(const UploadError& a, const UploadError& b) { return a.code() == b.code(); }

 private:
  explicit UploadError(Kind kind, std::uint16_t status = 0, std::string confirmation = {})
      : kind_(kind), status_(status), confirmation_(std::move(confirmation)) {}
  Kind kind_;
  std::uint16_t status_;
  std::string confirmation_;
};

enum class UploadKind : std::uint8_t { chat_attachment, blob, issue_report };

// "blobs" and "issue_reports" exactly; any other text is a chat attachment.
[[nodiscard]] UploadKind upload_kind(std::string_view kind_text);
// "api/attachments", "api/blobs" or "api/issue-reports/attachments".
[[nodiscard]] std::string_view upload_path(UploadKind kind);

// The origin (trailing "/" dropped), "/", the kind's path, then the escaped
// "filename" and "upload_id", and "pending=0" for a chat attachment that is
// not pending.
[[nodiscard]] std::string upload_url(std::string_view origin, UploadKind kind, std::string_view file_name,
                                     std::string_view upload_id, bool not_pending);

// The backend's reference of an upload answer: an over-bound body is
// BodyOverBound whatever its status; 413 is TooLarge and any other status
// outside 2xx Http; a blob answer needs a non-empty text "blob_ref", the others
// "status" "ok" and a non-empty text "ref"; anything else is InvalidResponse.
[[nodiscard]] Expected<std::string, UploadError> parse_upload_answer(UploadKind kind, const HttpAnswer& answer);

// What a download fetches of an attachment.
enum class AttachmentVariant : std::uint8_t { original = 0, thumbnail = 1, animation = 2 };

// 36 characters, "-" at 8, 13, 18 and 23 (from 0), a hexadecimal digit of
// either case everywhere else.
[[nodiscard]] bool is_blob_id(std::string_view reference);
// A blob id: "<origin>/api/blobs/<id>" with "/thumb" or "/animation"; any other
// reference is an attachment path whose non-empty segments follow
// "api/attachments", then "thumbnail" or "animation". None when the path has
// no segment or one is "." or "..".
[[nodiscard]] std::optional<std::string> download_url(std::string_view origin, std::string_view reference,
                                                      AttachmentVariant variant);
// "picture" (8 MiB) for thumbnails, else "attachment_blob" (20 MiB) for a blob
// id, else "attachment_original" (100 MiB).
[[nodiscard]] BodyBound download_bound(std::string_view reference, AttachmentVariant variant);

// An account picture's fetch as the pictures runtime reads it.
struct PictureBytes {
  std::vector<std::uint8_t> bytes;
};
struct PictureLater {};
struct PictureGone {
  enum class Reason : std::uint8_t { too_large, invalid_reference, http };
  Reason reason = Reason::http;
  std::uint16_t status = 0;
};
using PictureFetch = std::variant<PictureBytes, PictureLater, PictureGone>;
// The bytes, or a failure: try again later for the failures that may pass
// (no token, user confirmation, transport, an unreadable answer, HTTP 401, 429
// and 5xx), gone for the rest.
[[nodiscard]] PictureFetch classify_picture(Expected<std::vector<std::uint8_t>, UploadError> fetched);

}  // namespace tavrin::client_protocol::attachment
