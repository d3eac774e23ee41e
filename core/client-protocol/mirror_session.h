#pragma once

// The account's chat mirror session: the inputs the account runtime sends it
// and the controller that takes them on an OS thread of its own.
//
// The controller keeps the account's social tables (one per social key, the
// rows the relation lists are built from) and answers their watches and
// commands; it keeps the character room it was told; it hands every input of
// the chat sync (pushed chat and room events, revisions, refreshes, screen
// changes, transcripts, the opening) to the chat sync port. It ends its
// thread on `MirrorStop`, when every sender of its inputs is gone, or when
// the runtime stops. Its withdrawal set holds the background withdrawal work
// of the session; an account's close swaps the set for an empty one and
// drains the old one within a deadline.
//
// TODO: the chat sync engine (room sync, sends, backfill and the chat mirror
// store's writes) takes the chat sync inputs over the port when it is built;
// until then the port given by the runtime receives them, or they are
// dropped.
//
// Any thread: every operation of the controller and the withdrawal set.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "core/base/json_value.h"
#include "core/client-protocol/account_event.h"
#include "core/client-protocol/event_stream_client.h"
#include "core/client-protocol/room_event.h"
#include "core/runtime/async.h"
#include "core/runtime/channel.h"
#include "core/runtime/clock.h"
#include "core/runtime/oneshot.h"
#include "core/runtime/runtime.h"
#include "core/runtime/task_set.h"
#include "core/runtime/watch.h"

namespace tavrin::client_protocol::client_runtime {

// One standard share of a stream budget, kept with the budget so that a
// holder can take a new ticket from the same budget. Move-only.
class StreamTicket {
 public:
  StreamTicket() = default;
  [[nodiscard]] static StreamTicket take(std::shared_ptr<StreamBudget> budget);
  // A new ticket of the same budget (none when this one has none).
  [[nodiscard]] StreamTicket another() const;
  [[nodiscard]] const std::shared_ptr<StreamBudget>& budget() const { return budget_; }

 private:
  std::shared_ptr<StreamBudget> budget_;
  StreamShare share_;
};

// One row of a social table: its id and value; a row without a value removes
// the row of that id.
struct SocialTableRow {
  std::string id;
  std::optional<json::JsonValue> value;
};
// The rows of one social key's table, by id.
using SocialTable = std::map<std::string, json::JsonValue>;
using SharedSocialTable = std::shared_ptr<const SocialTable>;

// The inputs of the chat mirror session controller. Those that came from a
// pushed item carry its ticket.
struct MirrorRefreshed {
  StreamTicket ticket;
};
struct MirrorSyncRevision {
  std::uint64_t rev = 0;
  StreamTicket ticket;
};
struct MirrorSocialChanged {
  std::optional<std::vector<std::string>> scopes;
  StreamTicket ticket;
};
struct MirrorScreenNotified {
  std::string path;
  NotifyKind kind = NotifyKind::created;
  StreamTicket ticket;
};
struct MirrorScreensChanged {
  std::vector<std::string> keys;
  std::optional<std::string> phone_call_id;
  StreamTicket ticket;
};
struct MirrorPhoneTranscript {
  EventPhoneTranscript transcript;
  StreamTicket ticket;
};
struct MirrorLocalScreensChanged {
  std::vector<std::string> keys;
};
// Input kind 48: the account was opened.
struct MirrorAccountOpened {
  std::string account_id;
  bool flag = false;
};
// A pushed "chat" item: its body, a JSON object.
struct MirrorChatEvent {
  json::JsonValue event;
  StreamTicket ticket;
};
// A pushed "room" item.
struct MirrorRoomEvent {
  RoomEvent event;
  StreamTicket ticket;
};
// The account's character room (none when the account has none).
struct MirrorCharacterRoom {
  std::optional<std::string> room_id;
  StreamTicket ticket;
};
// Input kind 39: the room name of an applied session answer.
struct MirrorSessionRoom {
  std::string room;
};
// Publishes the key's social table (none while it has no table) into
// `table` now and after every change, until the watch is replaced.
struct MirrorWatchSocialTable {
  std::string key;
  runtime::WatchSender<SharedSocialTable> table;
};
// Applies the rows to the key's social table and answers a status byte (0
// done).
struct MirrorSocialTableCommand {
  std::string key;
  std::vector<SocialTableRow> rows;
  runtime::OneshotSender<std::uint8_t> answer;
};
// Input kind 54: the controller ends its thread.
struct MirrorStop {};

using MirrorSessionInput =
    std::variant<MirrorRefreshed, MirrorSyncRevision, MirrorSocialChanged, MirrorScreenNotified,
                 MirrorScreensChanged, MirrorPhoneTranscript, MirrorLocalScreensChanged, MirrorAccountOpened,
                 MirrorChatEvent, MirrorRoomEvent, MirrorCharacterRoom, MirrorSessionRoom, MirrorWatchSocialTable,
                 MirrorSocialTableCommand, MirrorStop>;

// Where the chat sync inputs go; it runs on the controller's thread.
using ChatSyncPort = std::function<void(MirrorSessionInput)>;

// The session's background withdrawals: a task set behind a lock.
class Withdrawals {
 public:
  // Starts `work` in the current set.
  void spawn(const runtime::RuntimeHandle& runtime, runtime::Async<void> work);
  // Takes the running withdrawals out, leaving an empty set for new ones.
  [[nodiscard]] std::vector<runtime::TaskHandle> take();
  [[nodiscard]] std::size_t size() const;

  // Waits until every taken withdrawal ended, at most until `deadline` on
  // `clock` (none: without a bound). Those still running then are aborted;
  // their number is returned (0 when all ended in time).
  [[nodiscard]] static runtime::Async<std::uint64_t> drain(std::vector<runtime::TaskHandle> taken,
                                                           std::shared_ptr<runtime::Clock> clock,
                                                           std::optional<runtime::Clock::time_point> deadline);

 private:
  mutable std::mutex mutex_;
  runtime::TaskSet set_;
};

class MirrorSessionController {
 public:
  // Starts the controller's thread "chat-mirror-session" over `inputs`;
  // `runtime` carries its waits. `stop_sender` (a sender of the same
  // channel) stays with the controller for its stop input.
  [[nodiscard]] static std::shared_ptr<MirrorSessionController> start(
      runtime::UnboundedSender<MirrorSessionInput> stop_sender, runtime::UnboundedReceiver<MirrorSessionInput> inputs,
      runtime::RuntimeHandle runtime, ChatSyncPort chat_sync);
  // A controller still running its thread is left to end on its own: its
  // inputs end or the runtime stops.
  ~MirrorSessionController();
  MirrorSessionController(const MirrorSessionController&) = delete;
  MirrorSessionController& operator=(const MirrorSessionController&) = delete;

  // Takes the thread out (none when it was already taken); if there was
  // one, sends the stop input and joins the thread on the blocking pool.
  [[nodiscard]] static runtime::Async<void> stop(std::shared_ptr<MirrorSessionController> controller);

  [[nodiscard]] Withdrawals& withdrawals() { return withdrawals_; }
  // The last character room told (tests and logs).
  [[nodiscard]] std::optional<std::string> character_room() const;

 private:
  struct State;
  MirrorSessionController(std::shared_ptr<State> state, runtime::UnboundedSender<MirrorSessionInput> stop_sender);
  static void run(const std::shared_ptr<State>& state, runtime::UnboundedReceiver<MirrorSessionInput> inputs);

  std::shared_ptr<State> state_;
  // Keeps the inputs open for the stop input.
  runtime::UnboundedSender<MirrorSessionInput> stop_sender_;
  mutable std::mutex thread_mutex_;
  std::optional<std::thread> thread_;
  Withdrawals withdrawals_;
};

}  // namespace tavrin::client_protocol::client_runtime
