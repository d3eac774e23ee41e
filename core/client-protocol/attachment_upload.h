#pragma once

// Attachment uploads: a file of the account's attachment folder sent to the
// backend (chat attachments, blobs, issue-report attachments), and the pending
// registration and withdrawal of chat attachments. Every request goes through
// the account's authorized send and reads its answer under the
// "account_answer" bound.
//
// An upload opens the file (at most 100 MiB) on the blocking pool and streams
// it from there in frames, never holding it whole, in at most three attempts
// while the failure is transient (a transport failure, 429, 503), waiting
// 0.5 s and 1.5 s times a jitter of [0.8, 1.2) between them. File failures ("file_missing", "file_unreadable",
// "too_large") are permanent and reported before any request; a file that
// shrinks while it is sent fails as "file_unreadable", not tried again.
//
// Operations run inside the caller's task; waits use the clock of that task's
// runtime. Nothing is locked here.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/base/expected.h"
#include "core/client-protocol/attachment_answers.h"
#include "core/client-protocol/authorization.h"
#include "core/client-protocol/random_source.h"
#include "core/runtime/async.h"
#include "core/runtime/race.h"

namespace tavrin::client_protocol::attachment {

// The outbox's description of one file to upload.
struct UploadItem {
  std::string upload_id;
  // A bare file name inside the account's attachment folder.
  std::string stored_name;
  // The name shown to people, sent to the backend.
  std::string file_name;
  // The file's media type; may be empty.
  std::string media_type;
  // "blobs", "issue_reports", or any other text for a chat attachment.
  std::string kind_text;
};

struct Uploaded {
  std::string reference;
};
struct UploadFailed {
  std::string code;
  // The outbox may try the same upload again later.
  bool retry_later = false;
};
using UploadOutcome = std::variant<Uploaded, UploadFailed>;

// What the account lends the attachment operations.
struct AttachmentContext {
  std::shared_ptr<const Authorization> authorization;
  // The active environment's API origin, as it is.
  std::function<std::string()> origin;
  std::shared_ptr<RandomSource> random;
  // The account scope's end; null: not bound to a scope.
  std::shared_ptr<runtime::StopCondition> scope_ended;
  // The account's attachment folder; none before an account folder exists.
  std::optional<std::filesystem::path> folder;
};

// Reads a whole file whose size, read before reading, is at most `largest`
// bytes: "file_missing" when it does not exist, "too_large" above the bound,
// "file_unreadable" for any other failure. Blocking.
[[nodiscard]] Expected<std::vector<std::uint8_t>, std::string> read_bounded_blocking(
    const std::filesystem::path& path, std::uint64_t largest);

// Whether a stored name is a bare file name (no folder part, not "." or "..").
[[nodiscard]] bool is_bare_file_name(std::string_view name);

// Sends one stored file; never fails other than by its outcome.
[[nodiscard]] runtime::Async<UploadOutcome> upload(AttachmentContext context, UploadItem item, bool not_pending);
// Tells the backend the reference of a pending upload; at most three attempts
// 0.4 s apart while the failure is transient; the last failure is dropped.
[[nodiscard]] runtime::Async<void> register_pending(AttachmentContext context, std::string upload_id,
                                                    std::string reference);
// Withdraws a pending upload; true when the backend accepted it. An empty id,
// or "." or "..", sends nothing.
[[nodiscard]] runtime::Async<bool> discard_pending(AttachmentContext context, std::string upload_id);
// One authorized send; any 2xx is success, its body ignored.
[[nodiscard]] runtime::Async<Expected<void, UploadError>> send_requiring_success(AttachmentContext context,
                                                                                  HttpRequest request);

}  // namespace tavrin::client_protocol::attachment
