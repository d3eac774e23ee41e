#include "core/client-protocol/runtime_followers.h"

#include "core/client-protocol/identifiers.h"
#include "core/client-protocol/url_paths.h"

namespace tavrin::client_protocol::client_runtime {

CallEntrySoundCell::State CallEntrySoundCell::state() const {
  std::lock_guard lock(mutex_);
  return state_;
}

std::shared_ptr<const std::vector<std::uint8_t>> CallEntrySoundCell::ready_sound() const {
  std::lock_guard lock(mutex_);
  const auto* ready = std::get_if<Ready>(&state_);
  return ready != nullptr ? ready->bytes : nullptr;
}

runtime::Async<void> CallEntrySoundCell::take_offer(std::optional<CallEntrySound> offer) {
  if (!offer) {
    std::lock_guard lock(mutex_);
    state_ = None{};
    co_return;
  }
  {
    std::lock_guard lock(mutex_);
    const auto* ready = std::get_if<Ready>(&state_);
    if (ready != nullptr && ready->sha256 == offer->sha256) co_return;
    state_ = Loading{offer->sha256};
  }
  if (!http_ || !environment_) co_return;
  HttpRequest request;
  request.method = HttpMethod::get;
  request.url = environment_->api_origin() + "/api/call-entry-sounds/" + escape_query_component(offer->name) + "/" +
                escape_query_component(offer->sha256);
  request.timeout_seconds = kEntrySoundTimeout;
  auto http = http_;
  auto answer = co_await http->send(std::move(request),
                                    BodyBound{"call_entry_sound", kEntrySoundBound, BoundKind::bounded_named});
  // Anything but a whole 200 answer whose digest matches exactly leaves the
  // sound loading: it stays unavailable until an answer names it again.
  if (!answer || answer->head.status != 200 || !answer->body) co_return;
  if (sha256_hex(std::span<const std::uint8_t>(*answer->body)) != offer->sha256) co_return;
  std::lock_guard lock(mutex_);
  const auto* loading = std::get_if<Loading>(&state_);
  if (loading == nullptr || loading->sha256 != offer->sha256) co_return;
  state_ = Ready{offer->sha256, std::make_shared<const std::vector<std::uint8_t>>(std::move(*answer->body))};
}

runtime::Async<void> follow_session_signals(std::shared_ptr<call_session::CallSessionHandle> call,
                                            runtime::UnboundedReceiver<std::monostate> signals) {
  while (co_await signals.recv()) {
    call_session::CallInput input;
    input.kind = call_session::kInputAttached;
    call->submit(std::move(input));
  }
}

runtime::Async<void> follow_session_phase(std::shared_ptr<call_session::CallSessionHandle> call,
                                          runtime::WatchReceiver<session::SessionStatus> status) {
  for (;;) {
    const auto phase = status.borrow_and_update()->phase;
    const bool live = phase == session::StatusPhase::awaiting_agent || phase == session::StatusPhase::established;
    call_session::CallInput input;
    input.kind = call_session::kInputControl;
    input.control = kControlSessionLive;
    input.bytes = {static_cast<std::uint8_t>(live ? 1 : 0)};
    call->submit(std::move(input));
    if (!co_await status.changed()) co_return;
  }
}

runtime::Async<void> follow_call_entry_sound(
    std::shared_ptr<CallEntrySoundCell> cell,
    runtime::UnboundedReceiver<std::shared_ptr<const SessionAnswer>> snapshots) {
  for (;;) {
    auto snapshot = co_await snapshots.recv();
    if (!snapshot) co_return;
    co_await cell->take_offer(*snapshot ? (*snapshot)->call_entry_sound : std::nullopt);
  }
}

}  // namespace tavrin::client_protocol::client_runtime
