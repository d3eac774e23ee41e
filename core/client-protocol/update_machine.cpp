#include "core/client-protocol/update_machine.h"

namespace tavrin::client_protocol::update {

UpdateFailure UpdateFailure::of(Kind kind) {
  switch (kind) {
    case minimum_os: return {kind, "minimum_os"};
    case bundle_address: return {kind, "bundle_address"};
    case bundle_size: return {kind, "bundle_size"};
    case bundle_digest: return {kind, "bundle_digest"};
    case feed_unreachable: return {kind, "feed_unreachable"};
    case bundle_unreachable: return {kind, "bundle_unreachable"};
    case storage: return {kind, "storage"};
    case step_lost: return {kind, "step_lost"};
    case feed:
    case install: break;
  }
  return {kind, "step_lost"};
}

namespace {

std::uint64_t percent(std::uint64_t received, std::uint64_t expected) {
  if (expected == 0) return 100;
  return static_cast<std::uint64_t>(static_cast<unsigned __int128>(received) * 100 / expected);
}

bool is_check_result(const UpdateInput& input) { return input.index() <= 4; }

// A check result while a check runs in Checking (`staged` none) or in Staged.
UpdateStep check_result(const UpdateState& current, bool required, const state::Staged* staged, UpdateInput input) {
  const auto ended = [&]() -> UpdateStep {
    state::Staged kept = *staged;
    kept.check = 2;
    return {kept, std::nullopt, false};
  };
  const auto withdraw = [&](UpdateState next) -> UpdateStep {
    if (staged != nullptr) return {std::move(next), effect::Sweep{}, false};
    return {std::move(next), std::nullopt, false};
  };
  if (auto* failed = std::get_if<input::CheckFailed>(&input)) {
    if (staged != nullptr) return ended();
    return {state::Failed{std::move(failed->failure)}, std::nullopt, false};
  }
  if (auto* offered = std::get_if<input::CheckOffer>(&input)) {
    if (staged != nullptr && offered->offer.build == staged->offer.build) return ended();
    if (!offered->held || required) {
      UpdateOffer offer = offered->offer;
      return {state::Unconfirmed{std::move(offered->offer)}, effect::FetchOffer{std::move(offer)}, false};
    }
    return withdraw(state::UpToDate{});
  }
  if (std::holds_alternative<input::CheckUpToDate>(input)) return withdraw(state::UpToDate{});
  if (std::holds_alternative<input::CheckMinimumOs>(input)) {
    return withdraw(state::Failed{UpdateFailure::of(UpdateFailure::minimum_os)});
  }
  (void)current;
  return withdraw(state::Failed{UpdateFailure::of(UpdateFailure::bundle_address)});
}

UpdateStep unchanged(const UpdateState& current) { return {current, std::nullopt, false}; }

UpdateStep apply(const UpdateState& current, UpdateInput input) {
  if (is_check_result(input)) {
    if (const auto* checking = std::get_if<state::Checking>(&current)) {
      return check_result(current, checking->required, nullptr, std::move(input));
    }
    if (const auto* staged = std::get_if<state::Staged>(&current); staged != nullptr && staged->check != 2) {
      return check_result(current, staged->check == 1, staged, std::move(input));
    }
    return unchanged(current);
  }
  if (const auto* check = std::get_if<input::Check>(&input)) {
    if (std::holds_alternative<state::NothingStaged>(current) || std::holds_alternative<state::UpToDate>(current) ||
        std::holds_alternative<state::Failed>(current)) {
      return {state::Checking{check->required}, effect::FetchFeed{check->required}, false};
    }
    if (const auto* checking = std::get_if<state::Checking>(&current)) {
      if (check->required && !checking->required) return {state::Checking{true}, std::nullopt, false};
      return unchanged(current);
    }
    if (const auto* staged = std::get_if<state::Staged>(&current)) {
      state::Staged next = *staged;
      if (staged->check == 2) {
        next.check = check->required ? 1 : 0;
        return {std::move(next), effect::FetchFeed{check->required}, false};
      }
      if (check->required && staged->check == 0) next.check = 1;
      return {std::move(next), std::nullopt, false};
    }
    return unchanged(current);
  }
  if (std::holds_alternative<input::StartFetching>(input)) {
    if (const auto* unconfirmed = std::get_if<state::Unconfirmed>(&current)) {
      return {state::Fetching{unconfirmed->offer, 0, unconfirmed->offer.bundle.size}, std::nullopt, false};
    }
    return unchanged(current);
  }
  if (const auto* progress = std::get_if<input::Progress>(&input)) {
    if (const auto* fetching = std::get_if<state::Fetching>(&current)) {
      if (percent(progress->received, fetching->expected) > percent(fetching->received, fetching->expected)) {
        state::Fetching next = *fetching;
        next.received = progress->received;
        return {std::move(next), std::nullopt, false};
      }
    }
    return unchanged(current);
  }
  if (auto* finished = std::get_if<input::DownloadFinished>(&input)) {
    const UpdateOffer* offer = nullptr;
    if (const auto* unconfirmed = std::get_if<state::Unconfirmed>(&current)) offer = &unconfirmed->offer;
    if (const auto* fetching = std::get_if<state::Fetching>(&current)) offer = &fetching->offer;
    if (offer == nullptr) return unchanged(current);
    if (finished->failure) return {state::Failed{std::move(*finished->failure)}, std::nullopt, false};
    return {state::Staged{*offer, false, 2}, std::nullopt, false};
  }
  if (const auto* install = std::get_if<input::Install>(&input)) {
    if (const auto* staged = std::get_if<state::Staged>(&current)) {
      return {state::Installing{staged->offer}, effect::Install{staged->offer, install->unattended}, false};
    }
    return unchanged(current);
  }
  if (std::holds_alternative<input::Later>(input)) {
    if (const auto* staged = std::get_if<state::Staged>(&current); staged != nullptr && !staged->later) {
      state::Staged next = *staged;
      next.later = true;
      return {std::move(next), std::nullopt, false};
    }
    return unchanged(current);
  }
  auto& failed = std::get<input::InstallFailed>(input);
  if (std::holds_alternative<state::Installing>(current)) {
    return {state::Failed{std::move(failed.failure)}, std::nullopt, false};
  }
  return unchanged(current);
}

}  // namespace

UpdateStep step(const UpdateState& current, UpdateInput input) {
  UpdateStep out = apply(current, std::move(input));
  out.changed = !(out.state == current);
  return out;
}

}  // namespace tavrin::client_protocol::update
