#pragma once

// The session room: the client runtime's side of the backend session and of
// its call room, handed to the session driver as its `SessionHost`. Under one
// lock it keeps the slot (the installed account runtime and the session the
// last applied answer stored), the room state and its counters. It asks the
// backend for a session, polls the establishment, asks whether the session is
// still this client's, joins and leaves the call room through the room
// connector, and turns the room's events into driver inputs.
//
// Any thread. The lock is never held across a network wait or a call into
// the room connector.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/client-protocol/client_runtime.h"
#include "core/client-protocol/session_answer.h"
#include "core/client-protocol/session_driver.h"
#include "core/runtime/channel.h"
#include "core/runtime/watch.h"

namespace tavrin::client_protocol::client_runtime {

// Confirms a participant of the call room to the backend.
class RoomAuthorizer {
 public:
  explicit RoomAuthorizer(SharedAccount account) : account_(std::move(account)) {}
  // POST /api/session/authorization; true only for status 200.
  runtime::Async<bool> authorize(std::string session_id, std::string participant_sid, std::string nonce) const;

 private:
  SharedAccount account_;
};

// What happens in the call room, tagged with the room generation of the
// connect that produced it.
struct RoomFlag {
  std::uint8_t value = 0;
};
struct RoomText {
  std::optional<std::string> text;
};
struct RoomEnded {
  std::uint8_t value = 0;
};
using RoomEvent = std::variant<RoomFlag, RoomText, RoomEnded>;
using TaggedRoomEvent = std::pair<std::uint64_t, RoomEvent>;

struct RoomConnectParameters {
  std::string url;
  std::string host;
  std::string token;
  std::string session_id;
  std::string participant_identity;
  std::optional<std::string> room_key;
};

struct RoomLink {
  std::uint64_t generation = 0;
  std::string session_id;
  runtime::UnboundedSender<TaggedRoomEvent> events;
  std::shared_ptr<const RoomAuthorizer> authorizer;
};

// The call room's connector of the voice call media.
class RoomConnector {
 public:
  virtual ~RoomConnector() = default;
  // True when the room was joined. Events go into the link's sender.
  virtual runtime::Async<bool> connect(RoomConnectParameters parameters, bool reconnect, RoomLink link) = 0;
  virtual runtime::Async<void> leave() = 0;
};

// The session a applied answer left behind.
struct StoredSession {
  std::shared_ptr<const SessionAnswer> answer;
  std::string room_url;
  std::string room_host;
  std::optional<std::string> room_key;
};

enum class RoomState : std::uint8_t { connecting = 0, joined = 1, not_joined = 2 };

// The room identity: the room name and the client connect id.
using RoomIdentity = std::optional<std::pair<std::string, std::string>>;

class SessionRoom final : public session::SessionHost, public std::enable_shared_from_this<SessionRoom> {
 public:
  // `connect_id`: the client connect id sent with every session request.
  SessionRoom(std::string client_build, std::string connect_id, std::shared_ptr<RoomConnector> connector,
              std::function<void(std::string, std::vector<std::pair<std::string, std::string>>)> recorder);

  runtime::Async<session::RequestOutcome> request_session(bool forced, bool voice_demand) override;
  runtime::Async<bool> connect_room(bool reconnect) override;
  runtime::Async<void> leave_room() override;
  runtime::Async<session::EstablishmentPoll> poll_establishment() override;
  runtime::Async<std::uint8_t> reconnect_session() override;
  void request_account_pass() override;
  void signal_waiters(bool flag) override;
  void record_event(std::string name, std::vector<std::pair<std::string, std::string>> fields) override;

  // The slot's account runtime, or none.
  [[nodiscard]] SharedAccount current_context() const;
  // Replaces the slot by one holding `account` and no stored session.
  void open_slot(SharedAccount account);
  // Drops the slot; the room identity becomes nothing.
  void forget_session();
  // The driver inputs a room event gives (none when it is stale or the room
  // is not joined).
  [[nodiscard]] std::vector<session::SessionInput> room_commands(std::uint64_t generation, const RoomEvent& event);

  // Starts the room event pump in `tasks`: every room event and every probe
  // becomes driver inputs sent to `inbox`. Once only; later calls do nothing.
  void start_pump(const Tasks& tasks, const runtime::RuntimeHandle& runtime, session::DriverInbox inbox);

  [[nodiscard]] const std::string& connect_id() const { return connect_id_; }
  [[nodiscard]] RoomState room_state() const;
  [[nodiscard]] std::optional<StoredSession> stored_session() const;
  [[nodiscard]] runtime::WatchReceiver<RoomIdentity> watch_room_identity() const { return identity_.subscribe(); }
  [[nodiscard]] runtime::WatchReceiver<bool> watch_room_in_use() const { return in_use_.subscribe(); }
  // The session snapshots of applied answers.
  [[nodiscard]] std::optional<runtime::UnboundedReceiver<std::shared_ptr<const SessionAnswer>>> take_snapshots();
  // The signals of `signal_waiters`.
  [[nodiscard]] std::optional<runtime::UnboundedReceiver<std::monostate>> take_signals();

 private:
  struct Slot {
    SharedAccount account;
    std::optional<StoredSession> stored;
  };

  std::string client_build_;
  std::string connect_id_;
  std::shared_ptr<RoomConnector> connector_;
  std::function<void(std::string, std::vector<std::pair<std::string, std::string>>)> recorder_;
  // Made in the constructor (a sender has no empty state).
  std::optional<runtime::UnboundedSender<TaggedRoomEvent>> event_sender_;
  std::optional<runtime::UnboundedSender<std::monostate>> probe_sender_;
  std::optional<runtime::UnboundedSender<std::shared_ptr<const SessionAnswer>>> snapshot_sender_;
  std::optional<runtime::UnboundedSender<std::monostate>> signal_sender_;
  runtime::WatchSender<RoomIdentity> identity_{std::nullopt};
  runtime::WatchSender<bool> in_use_{false};

  mutable std::mutex mutex_;
  std::optional<Slot> slot_;
  std::uint64_t room_generation_ = 0;
  bool session_app_ = false;
  RoomState state_ = RoomState::not_joined;
  std::uint64_t request_generation_ = 0;
  std::uint64_t connect_counter_ = 0;
  std::optional<runtime::UnboundedReceiver<TaggedRoomEvent>> event_receiver_;
  std::optional<runtime::UnboundedReceiver<std::monostate>> probe_receiver_;
  std::optional<runtime::UnboundedReceiver<std::shared_ptr<const SessionAnswer>>> snapshot_receiver_;
  std::optional<runtime::UnboundedReceiver<std::monostate>> signal_receiver_;
  // Until a follower takes a receiver, nothing is queued for it.
  bool snapshots_taken_ = false;
  bool signals_taken_ = false;
};

// The establishment state of a `state` text: 0 pending ("core_queued",
// "core_spawning", "room_attaching"), 1 attached ("room_attached"), 2 ready
// ("core_ready", "none"), 3 failed ("failed"), 4 any other text.
[[nodiscard]] std::uint8_t establishment_state(std::string_view text);

// The first "retry-after" header of an answer as seconds (0 when absent or
// unreadable).
[[nodiscard]] double retry_after_of(const AnswerHead& head);

}  // namespace tavrin::client_protocol::client_runtime
