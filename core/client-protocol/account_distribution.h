#pragma once

// The account's distribution of pushed items: one task takes each item of
// the account's event stream, routes what belongs to the stream itself,
// decodes the rest into an `AccountEvent` and fans each event out, never
// waiting on a receiver: the session values, the relation lists, the
// screen-data announcer, the chat mirror session, the call session (through
// the runtime link) and the account's two seats (events, widgets).
//
// Back-pressure comes only from the stream budget: every forwarded message
// holds a ticket (one standard share of 1024) until its receiver drops it.
//
// `ScreenDataChanges` is the account's announcer of changed screen-data keys.
// Its two outlets are set once, after the objects they reach exist; any
// thread may call it.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/client-protocol/account_event.h"
#include "core/client-protocol/event_stream_client.h"
#include "core/client-protocol/mirror_session.h"
#include "core/client-protocol/seat.h"
#include "core/runtime/async.h"
#include "core/runtime/channel.h"

namespace tavrin::client_protocol::client_runtime {

class AccountRuntime;
class RuntimeShared;

// A slot filled at most once; readers see it empty until then. Any thread.
template <class T>
class SetOnce {
 public:
  // False when the slot was already filled (the value is dropped).
  bool set(T value) {
    std::lock_guard lock(mutex_);
    if (value_) return false;
    value_.emplace(std::move(value));
    return true;
  }
  [[nodiscard]] std::optional<T> get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<T> value_;
};

// Where changed screen-data keys go (supplied by the runtime).
class ScreenDataTarget {
 public:
  virtual ~ScreenDataTarget() = default;
  [[nodiscard]] virtual runtime::Async<void> keys_changed_here(std::vector<std::string> keys) = 0;
  virtual void keys_changed_by_push(std::vector<std::string> keys, StreamTicket ticket) = 0;
  virtual void all_changed() = 0;
};

// The coalesced refresh of the handoffs list.
class HandoffsRefresh {
 public:
  virtual ~HandoffsRefresh() = default;
  virtual void trigger() = 0;
};

class ScreenDataChanges {
 public:
  explicit ScreenDataChanges(std::shared_ptr<ScreenDataTarget> target) : target_(std::move(target)) {}

  // The outlets, each filled once.
  bool set_mirror_session(runtime::UnboundedSender<MirrorSessionInput> sender) {
    return mirror_session_.set(std::move(sender));
  }
  bool set_handoffs(std::weak_ptr<HandoffsRefresh> handoffs) { return handoffs_.set(std::move(handoffs)); }

  // Keys changed by a push: the target gets them with `ticket`; "handoffs"
  // among them triggers the handoffs refresh once; the mirror session hears
  // of them with a new ticket and the phone call id.
  void announce_pushed(std::vector<std::string> keys, StreamTicket ticket, std::optional<std::string> call_id);
  // Keys changed here: waits for the target, then as above without a ticket.
  [[nodiscard]] runtime::Async<void> announce_local(std::vector<std::string> keys);
  // Everything changed: the target, then the handoffs refresh.
  void announce_all();
  // Hands one input to the mirror session when its outlet is filled and the
  // session still listens; otherwise drops it.
  void tell_mirror_session(MirrorSessionInput input);

 private:
  void trigger_handoffs_if(const std::vector<std::string>& keys);
  void trigger_handoffs();

  const std::shared_ptr<ScreenDataTarget> target_;
  SetOnce<runtime::UnboundedSender<MirrorSessionInput>> mirror_session_;
  SetOnce<std::weak_ptr<HandoffsRefresh>> handoffs_;
};

// The shared object through which account services reach the runtime
// without keeping it alive.
class RuntimeLink {
 public:
  explicit RuntimeLink(std::weak_ptr<RuntimeShared> runtime) : runtime_(std::move(runtime)) {}
  // Hands the event to the runtime's call session while the runtime exists.
  void submit_call_event(const AccountEvent& event) const;

 private:
  std::weak_ptr<RuntimeShared> runtime_;
};

// What the account event seat receives: the event, the resume mark of a
// resync made by a stream resume, and a ticket.
struct SeatedAccountEvent {
  AccountEvent event;
  std::optional<std::uint64_t> mark;
  StreamTicket ticket;
};

struct WidgetSeatState {
  std::string widget_id;
  WidgetState state;
};
struct WidgetSeatSaved {
  std::string widget_id;
  std::uint32_t revision = 0;
};
struct WidgetSeatCommand {
  std::string widget_id;
  std::string command_id;
  std::string command;
};
struct WidgetSeatError {
  std::string widget_id;
  std::string code;
};
struct WidgetSeatResync {};
struct WidgetSeatMiniApp {
  std::string body;
};
struct WidgetSeatMessage {
  std::variant<WidgetSeatState, WidgetSeatSaved, WidgetSeatCommand, WidgetSeatError, WidgetSeatResync,
               WidgetSeatMiniApp>
      message;
  StreamTicket ticket;
};

using AccountEventSeat = Seat<SeatedAccountEvent>;
using WidgetSeat = Seat<WidgetSeatMessage>;

// The account services the distribution hands events to. An empty function
// drops what it is given.
struct DistributionPorts {
  // A session values change of the given kind (1 usage, 2 status), with
  // the processing ticket (its budget goes to the values' watchers).
  std::function<void(std::uint8_t, const AccountEvent&, const StreamTicket&)> apply_session_values;
  // Refresh of the relation lists friends, blocked, invite and activity.
  std::function<void()> refresh_relations;
  // The relation refresh of a social change.
  std::function<void(const EventSocial&)> social_refresh;
  // The stream resumed: resume the action client and ask the scope for a pass.
  std::function<void(std::uint64_t)> resumed;
  // An account answer the stream brought, for the scope executor.
  std::function<void(AccountAnswer)> scope_input;
  // An "action" item's body, for the action client.
  std::function<void(std::string)> action_item;
  // A "chat" or "room" item. Empty: `chat_sync_input` reads it and the
  // mirror session gets it.
  std::function<void(std::string, std::string, StreamTicket)> chat_item;
};

// The chat sync's reading of a pushed "chat" or "room" item: a "chat" body
// that is a JSON object, or a room event (`route_room_item`); none for
// anything else.
[[nodiscard]] std::optional<MirrorSessionInput> chat_sync_input(const std::string& kind, const std::string& body,
                                                                StreamTicket ticket);

// The mirror-session part of an event: each message gets its own ticket of
// `ticket`'s budget.
void distribute(const AccountEvent& event, const StreamTicket& ticket, ScreenDataChanges& screen_data,
                const DistributionPorts& ports);

// The distribution task: runs until `items` ends or `account` is gone at the
// start of an item. New tickets come from each item's budget.
[[nodiscard]] runtime::Async<void> run_account_distribution(
    std::weak_ptr<AccountRuntime> account, runtime::UnboundedReceiver<StreamItem> items,
    std::shared_ptr<AccountEventSeat> event_seat,
    std::shared_ptr<WidgetSeat> widget_seat, std::shared_ptr<ScreenDataChanges> screen_data, RuntimeLink link,
    DistributionPorts ports);

}  // namespace tavrin::client_protocol::client_runtime
