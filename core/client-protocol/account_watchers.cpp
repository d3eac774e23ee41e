#include "core/client-protocol/account_watchers.h"

namespace tavrin::client_protocol::client_runtime {

std::optional<std::string> character_room_of(const AccountScopeState& state) {
  if (state.character_room_id.empty()) return std::nullopt;
  return state.character_room_id;
}

ScopeValuesView values_view_of(const AccountScopeState& state) {
  return ScopeValuesView{state.account_rev, state.account_lineage, state.reconsent_required_kinds};
}

runtime::Async<void> follow_scope_for_account(runtime::WatchReceiver<AccountScopeState> state,
                                              runtime::UnboundedSender<MirrorSessionInput> mirror_session,
                                              std::weak_ptr<AccountValuesHolder> values) {
  std::optional<std::string> told_room;
  std::optional<ScopeValuesView> seen_view;
  for (;;) {
    std::optional<std::string> room;
    ScopeValuesView view;
    {
      const auto current = state.borrow_and_update();
      room = character_room_of(*current);
      view = values_view_of(*current);
    }
    if (room != told_room) {
      told_room = room;
      (void)mirror_session.send(MirrorCharacterRoom{std::move(room), {}});
    }
    if (view != seen_view) {
      if (auto holder = values.lock()) holder->apply(SessionValuesChange{kValuesReconsent, view.reconsent_kinds});
      seen_view = std::move(view);
    }
    if (!co_await state.changed()) co_return;
  }
}

}  // namespace tavrin::client_protocol::client_runtime
