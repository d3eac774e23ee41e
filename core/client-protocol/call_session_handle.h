#pragma once

// The client runtime's one way into the voice call's session machine: a
// locked cell over the machine, a queue of inputs run through it one at a
// time, and a snapshot published after every pass once the lock is released.
// The entry points fix which numbered input each carrier submits: media items
// (14 answered, 15 ended, 16 attached), the controls of input 21 (1, 3, 5, 6,
// 7), captions (22) and the closing pass (18, then control 12).
//
// The machine itself belongs to the call audio path and is handed in as a
// `CallSessionMachine`.
// TODO: the call audio path's session machine (its steps, effects, caption
// timers and summary) plugs in here when it is built; until then the
// standing machine keeps the session at rest and takes every input without
// effect.
//
// Any thread. Publishing happens outside the lock, so a watcher never runs
// under it.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/client-protocol/account_event.h"
#include "core/runtime/async.h"
#include "core/runtime/watch.h"

namespace tavrin::client_protocol::call_session {

inline constexpr std::uint8_t kInputAnswered = 14;
inline constexpr std::uint8_t kInputEnded = 15;
inline constexpr std::uint8_t kInputAttached = 16;
inline constexpr std::uint8_t kInputDropCall = 18;
inline constexpr std::uint8_t kInputControl = 21;
inline constexpr std::uint8_t kInputCaption = 22;
inline constexpr std::uint8_t kControlEnd = 12;

// A caption record: two texts, one word and a trailing byte.
struct CaptionRecord {
  std::string first;
  std::string second;
  std::uint32_t word = 0;
  std::uint8_t trailing = 0;
  friend bool operator==(const CaptionRecord&, const CaptionRecord&) = default;
};

// One numbered input of the call session machine.
struct CallInput {
  std::uint8_t kind = 0;
  // Input 21's control sub-kind and its bytes.
  std::uint8_t control = 0;
  std::vector<std::uint8_t> bytes;
  // Inputs 14 and 15.
  std::string call_id;
  std::string text;
  // Input 22.
  std::optional<CaptionRecord> caption;
  std::array<std::uint8_t, 16> value{};
  friend bool operator==(const CallInput&, const CallInput&) = default;
};

// A media item of the app core's call carrier: none, one or two texts.
struct CallMediaItem {
  std::vector<std::string> texts;
};

// What the snapshot watch publishes after each pass.
struct CallSnapshot {
  // Raised by every publication.
  std::uint64_t serial = 0;
  std::uint8_t setting = 0;
  // The machine's settled word after the pass: non-zero once the session
  // holds no call it still has to wind down.
  std::uint32_t settled = 0;
  friend bool operator==(const CallSnapshot&, const CallSnapshot&) = default;
};

// The machine of the call audio path, stepped under the cell's lock.
class CallSessionMachine {
 public:
  virtual ~CallSessionMachine() = default;
  // One input with the setting byte in force.
  virtual void step(const CallInput& input, std::uint8_t setting) = 0;
  // Non-zero once the session holds no call it still has to wind down (what
  // an account's close and the sleep preparation wait for). Read under the
  // cell's lock after every pass. A machine that never holds a call is
  // always settled.
  [[nodiscard]] virtual std::uint32_t settled_word() const { return 1; }
};

class CallSessionHandle {
 public:
  // `machine` none: the standing machine (see the header comment).
  // `caption_value` answers the 16-byte value of a caption's time: none
  // drops the caption, an empty vector gives all zeros; none as a whole
  // drops every caption.
  using CaptionValuePort = std::function<std::optional<std::vector<std::uint8_t>>(double)>;
  explicit CallSessionHandle(std::shared_ptr<CallSessionMachine> machine = nullptr,
                             CaptionValuePort caption_value = nullptr);

  // The inputs that account events make: a resync or an attached call 16,
  // answered 14, ended 15; other events submit nothing.
  void submit_event(const client_runtime::AccountEvent& event);
  // 15 with two texts (call id, text), 16 without, 14 with one.
  void submit_media_item(const CallMediaItem& item);
  void submit_control_1(std::uint8_t first, std::uint8_t second);
  void submit_control_3(std::uint8_t byte);
  void submit_control_5(std::uint8_t byte);
  void submit_control_6();
  void submit_control_7();
  void submit_caption(CaptionRecord record, double time);
  // Replaces the setting byte and publishes, also when it is unchanged.
  void set_setting(std::uint8_t setting);
  // The closing pass: 18, then control 12, in one locked pass.
  void close();
  // Submits one input.
  void submit(CallInput input);

  [[nodiscard]] runtime::WatchReceiver<CallSnapshot> watch_snapshot() const { return snapshot_.subscribe(); }
  // Ends once a published snapshot is settled (the current one first, then
  // every change), or when the snapshot watch closes. Callers bound it.
  [[nodiscard]] runtime::Async<void> wait_change() const;
  // The state watch: unknown (none) until the machine tells one.
  [[nodiscard]] runtime::WatchReceiver<std::optional<std::uint8_t>> watch_state() const {
    return state_.subscribe();
  }

 private:
  void run(std::vector<CallInput> inputs, std::optional<std::uint8_t> setting);

  std::shared_ptr<CallSessionMachine> machine_;
  CaptionValuePort caption_value_;
  runtime::WatchSender<CallSnapshot> snapshot_;
  runtime::WatchSender<std::optional<std::uint8_t>> state_{std::nullopt};
  std::mutex mutex_;
  std::uint8_t setting_ = 0;     // guarded by mutex_
  std::uint64_t published_ = 0;  // guarded by mutex_
};

}  // namespace tavrin::client_protocol::call_session
