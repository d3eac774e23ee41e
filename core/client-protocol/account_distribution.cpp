#include "core/client-protocol/account_distribution.h"

#include <algorithm>

#include "core/base/json_text.h"

#include "core/client-protocol/client_runtime.h"

namespace tavrin::client_protocol::client_runtime {

// --- ScreenDataChanges -------------------------------------------------------

void ScreenDataChanges::announce_pushed(std::vector<std::string> keys, StreamTicket ticket,
                                        std::optional<std::string> call_id) {
  StreamTicket told = ticket.another();
  target_->keys_changed_by_push(keys, std::move(ticket));
  trigger_handoffs_if(keys);
  tell_mirror_session(MirrorScreensChanged{std::move(keys), std::move(call_id), std::move(told)});
}

runtime::Async<void> ScreenDataChanges::announce_local(std::vector<std::string> keys) {
  auto target = target_;
  co_await target->keys_changed_here(keys);
  trigger_handoffs_if(keys);
  tell_mirror_session(MirrorLocalScreensChanged{std::move(keys)});
}

void ScreenDataChanges::announce_all() {
  target_->all_changed();
  trigger_handoffs();
}

void ScreenDataChanges::tell_mirror_session(MirrorSessionInput input) {
  if (auto sender = mirror_session_.get()) (void)sender->send(std::move(input));
}

void ScreenDataChanges::trigger_handoffs_if(const std::vector<std::string>& keys) {
  if (std::find(keys.begin(), keys.end(), "handoffs") != keys.end()) trigger_handoffs();
}

void ScreenDataChanges::trigger_handoffs() {
  if (auto handoffs = handoffs_.get()) {
    if (auto task = handoffs->lock()) task->trigger();
  }
}

// --- Runtime link ------------------------------------------------------------

void RuntimeLink::submit_call_event(const AccountEvent& event) const {
  if (auto runtime = runtime_.lock()) runtime->submit_call_event(event);
}

// --- Fan-out -----------------------------------------------------------------

void distribute(const AccountEvent& event, const StreamTicket& ticket, ScreenDataChanges& screen_data,
                const DistributionPorts& ports) {
  if (std::holds_alternative<EventResync>(event.value)) {
    screen_data.tell_mirror_session(MirrorRefreshed{ticket.another()});
  } else if (const auto* notify = std::get_if<EventNotify>(&event.value)) {
    screen_data.tell_mirror_session(MirrorScreenNotified{notify->path, notify->kind, ticket.another()});
  } else if (const auto* transcript = std::get_if<EventPhoneTranscript>(&event.value)) {
    screen_data.tell_mirror_session(MirrorPhoneTranscript{*transcript, ticket.another()});
  } else if (const auto* social = std::get_if<EventSocial>(&event.value)) {
    if (ports.social_refresh) ports.social_refresh(*social);
    const bool activity_only = social->screens.size() == 1 && social->screens.front() == "activity";
    const bool no_scopes_left = social->scopes && social->scopes->empty();
    if (!activity_only && !no_scopes_left) {
      screen_data.tell_mirror_session(MirrorSocialChanged{social->scopes, ticket.another()});
    }
  } else if (const auto* sync = std::get_if<EventSync>(&event.value)) {
    screen_data.tell_mirror_session(MirrorSyncRevision{sync->rev, ticket.another()});
  }
}

std::optional<MirrorSessionInput> chat_sync_input(const std::string& kind, const std::string& body,
                                                 StreamTicket ticket) {
  if (kind == "chat") {
    auto parsed = json::parse(body);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    return MirrorChatEvent{std::move(*parsed), std::move(ticket)};
  }
  if (kind == "room") {
    std::optional<MirrorSessionInput> out;
    (void)route_room_item(body, [&](RoomEvent event) { out.emplace(MirrorRoomEvent{std::move(event), std::move(ticket)}); });
    return out;
  }
  return std::nullopt;
}

namespace {

std::optional<WidgetSeatMessage> widget_message(const EventWidget& widget, const StreamTicket& ticket) {
  return std::visit(
      [&](const auto& change) -> std::optional<WidgetSeatMessage> {
        using Change = std::decay_t<decltype(change)>;
        if constexpr (std::is_same_v<Change, WidgetState>) {
          return WidgetSeatMessage{WidgetSeatState{widget.widget_id, change}, ticket.another()};
        } else if constexpr (std::is_same_v<Change, WidgetSaved>) {
          return WidgetSeatMessage{WidgetSeatSaved{widget.widget_id, change.revision}, ticket.another()};
        } else if constexpr (std::is_same_v<Change, WidgetCommand>) {
          return WidgetSeatMessage{WidgetSeatCommand{widget.widget_id, change.command_id, change.command},
                                   ticket.another()};
        } else {
          return WidgetSeatMessage{WidgetSeatError{widget.widget_id, change.code}, ticket.another()};
        }
      },
      widget.change);
}

// The stream router: consumes what belongs to the stream itself and gives
// the event to fan out, with the resume mark of a resume.
struct Routed {
  AccountEvent event;
  std::optional<std::uint64_t> mark;
};

std::optional<Routed> route(StreamItem& item, const StreamTicket& ticket, WidgetSeat& widget_seat,
                            ScreenDataChanges& screen_data, const DistributionPorts& ports) {
  if (auto* opened = std::get_if<StreamOpened>(&item.value)) {
    if (ports.resumed) ports.resumed(opened->generation);
    return Routed{AccountEvent{EventResync{}}, opened->generation};
  }
  if (auto* answer = std::get_if<AccountAnswer>(&item.value)) {
    if (ports.scope_input) ports.scope_input(std::move(*answer));
    return std::nullopt;
  }
  auto& pushed = std::get<StreamEventItem>(item.value);
  if (pushed.name == "mini_app") {
    widget_seat.deliver(WidgetSeatMessage{WidgetSeatMiniApp{std::move(pushed.data)}, ticket.another()});
    return std::nullopt;
  }
  if (pushed.name == "action") {
    if (ports.action_item) ports.action_item(std::move(pushed.data));
    return std::nullopt;
  }
  if (pushed.name == "chat" || pushed.name == "room") {
    if (ports.chat_item) {
      ports.chat_item(std::move(pushed.name), std::move(pushed.data), ticket.another());
    } else if (auto input = chat_sync_input(pushed.name, pushed.data, ticket.another())) {
      screen_data.tell_mirror_session(std::move(*input));
    }
    return std::nullopt;
  }
  auto event = AccountEvent::decode(pushed.name, pushed.data);
  if (!event) return std::nullopt;
  return Routed{std::move(*event), std::nullopt};
}

}  // namespace

runtime::Async<void> run_account_distribution(std::weak_ptr<AccountRuntime> account,
                                              runtime::UnboundedReceiver<StreamItem> items,
                                              std::shared_ptr<AccountEventSeat> event_seat,
                                              std::shared_ptr<WidgetSeat> widget_seat,
                                              std::shared_ptr<ScreenDataChanges> screen_data, RuntimeLink link,
                                              DistributionPorts ports) {
  while (true) {
    auto next = co_await items.recv();
    if (!next) co_return;
    StreamItem item = std::move(*next);
    const auto held = account.lock();
    if (!held) co_return;  // the item's share goes back with it
    const StreamTicket processing = StreamTicket::take(item.share.budget());
    auto routed = route(item, processing, *widget_seat, *screen_data, ports);
    if (!routed) continue;
    const AccountEvent& event = routed->event;

    if (const auto kind = session_values_kind(event); kind && ports.apply_session_values) {
      ports.apply_session_values(*kind, event, processing);
    }
    if (std::holds_alternative<EventResync>(event.value)) {
      screen_data->announce_all();
      if (ports.refresh_relations) ports.refresh_relations();
    }
    if (const auto* screens = event.screens(); screens != nullptr && !screens->empty()) {
      screen_data->announce_pushed(*screens, processing.another(), event.phone_call_id());
    }
    distribute(event, processing, *screen_data, ports);
    link.submit_call_event(event);
    if (const auto* widget = std::get_if<EventWidget>(&event.value)) {
      if (auto message = widget_message(*widget, processing)) widget_seat->deliver(std::move(*message));
    }
    if (routed->mark) {
      event_seat->deliver_newer(*routed->mark, SeatedAccountEvent{event, routed->mark, processing.another()});
      widget_seat->deliver_newer(*routed->mark, WidgetSeatMessage{WidgetSeatResync{}, processing.another()});
    } else {
      event_seat->deliver(SeatedAccountEvent{event, std::nullopt, processing.another()});
    }
  }
}

}  // namespace tavrin::client_protocol::client_runtime
