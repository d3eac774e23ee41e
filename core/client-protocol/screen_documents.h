#pragma once

// Screen documents: the conditional fetch of one screen source's JSON
// document through the account API transport (its retrying send), and the
// handoff list, the phone-call records of the "handoffs" source kept fresh by
// a coalesced background task.
//
// A fetch sends "X-Tavrin-Language" and "If-None-Match" when given, reads the
// "Screen-Data-Device-Copy" header, answers 304 to a sent tag as not
// modified (with the sent tag, whatever the answer carries), and parses a 2xx
// body of up to 16 MiB on the blocking pool.
//
// Any thread may call `HandoffList::trigger`; its task runs on the given
// runtime in the given task set. Readers of the list's watch see whole lists.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/base/json_value.h"
#include "core/client-protocol/account_api_transport.h"
#include "core/client-protocol/screen_sources.h"
#include "core/client-protocol/tasks.h"
#include "core/runtime/async.h"
#include "core/runtime/runtime.h"
#include "core/runtime/watch.h"

namespace tavrin::client_protocol {

struct ScreenFetch {
  ScreenRequest request;
  std::optional<std::string> language;
  // The tag of the copy the caller holds.
  std::optional<std::string> entity_tag;
};

struct ScreenNotModified {
  std::string entity_tag;
  std::optional<std::string> device_copy;
};
struct ScreenDocument {
  json::JsonValue document;
  std::optional<std::string> entity_tag;
  std::optional<std::string> device_copy;
};
struct ScreenFetchFailed {
  ApiError error;
};
using ScreenDocumentResult = std::variant<ScreenNotModified, ScreenDocument, ScreenFetchFailed>;

[[nodiscard]] runtime::Async<ScreenDocumentResult> fetch_screen_document(
    std::shared_ptr<const AccountApiTransport> transport, ScreenFetch fetch);

// The records of a handoffs document's "items" that read; empty when the
// document is not an object or its "items" is not an array.
[[nodiscard]] std::vector<PhoneCallRecord> handoff_records(const json::JsonValue& document);

using HandoffRecords = std::shared_ptr<const std::vector<PhoneCallRecord>>;

class HandoffList : public std::enable_shared_from_this<HandoffList> {
 public:
  static constexpr int kAttempts = 3;
  static constexpr double kAttemptPauseSeconds = 1.5;

  [[nodiscard]] static std::shared_ptr<HandoffList> create(std::shared_ptr<const AccountApiTransport> transport,
                                                           runtime::RuntimeHandle runtime, Tasks tasks);

  // Starts a pass when none runs; while one runs, asks for one more pass
  // after it (any number of triggers meanwhile make one pass).
  void trigger();
  // The published list; empty until the first successful pass.
  [[nodiscard]] runtime::WatchReceiver<HandoffRecords> watch() const { return published_.subscribe(); }

  struct Private;
  HandoffList(const Private&, std::shared_ptr<const AccountApiTransport> transport, runtime::RuntimeHandle runtime,
              Tasks tasks);

 private:
  static runtime::Async<void> run(std::weak_ptr<HandoffList> weak);
  // One pass: the list to publish, or none.
  static runtime::Async<std::optional<std::vector<PhoneCallRecord>>> pass(
      std::shared_ptr<const AccountApiTransport> transport);

  const std::shared_ptr<const AccountApiTransport> transport_;
  const runtime::RuntimeHandle runtime_;
  const Tasks tasks_;
  // Sent only by the one running pass.
  runtime::WatchSender<HandoffRecords> published_;
  std::mutex mutex_;
  // 0 idle, 1 running, 2 running with one more pass asked for.
  int state_ = 0;  // guarded by mutex_
};

}  // namespace tavrin::client_protocol
