#include "core/client-protocol/update_machine.h"

#include <gtest/gtest.h>

namespace tavrin::client_protocol::update {
namespace {

UpdateOffer offer(const std::string& build, std::uint64_t size = 1000) {
  UpdateOffer out;
  out.build = build;
  out.bundle.size = size;
  return out;
}

// Runs inputs from a state; gives the last state, and the effects by index
// ("-" for none).
struct Run {
  UpdateState state;
  std::string effects;
  int published = 0;
};
Run run(UpdateState state, std::vector<UpdateInput> inputs) {
  Run out{std::move(state), {}, 0};
  for (auto& input : inputs) {
    auto next = step(out.state, std::move(input));
    out.effects += next.effect ? std::to_string(next.effect->index()) : "-";
    if (next.changed) ++out.published;
    out.state = std::move(next.state);
  }
  return out;
}

TEST(UpdateMachine, CheckRoads) {
  using namespace input;
  // Ordinary check, offer, fetch, progress, staged.
  auto road = run(state::NothingStaged{}, {Check{false}, CheckOffer{offer("120"), false}, StartFetching{},
                                           Progress{9}, Progress{10}, DownloadFinished{}});
  EXPECT_EQ(road.effects, "01----");
  EXPECT_TRUE((road.state == UpdateState{state::Staged{offer("120"), false, 2}}));
  EXPECT_EQ(road.published, 5);  // 9 of 1,000 bytes is still 0 percent

  // A held offer: up to date after an ordinary check, fetched after a required one.
  EXPECT_EQ(run(state::NothingStaged{}, {Check{false}, CheckOffer{offer("120"), true}}).state.index(), 2u);
  auto required = run(state::NothingStaged{}, {Check{false}, Check{true}, Check{false},
                                               CheckOffer{offer("120"), true}});
  EXPECT_EQ(required.effects, "0--1");
  EXPECT_EQ(required.state.index(), 3u);

  // Failures and refusals.
  EXPECT_TRUE((run(state::NothingStaged{}, {Check{false}, CheckMinimumOs{}}).state ==
               UpdateState{state::Failed{UpdateFailure::of(UpdateFailure::minimum_os)}}));
  const auto failure = UpdateFailure::of_feed(FeedFailure::serial);
  EXPECT_TRUE((run(state::UpToDate{}, {Check{false}, CheckFailed{failure}}).state ==
               UpdateState{state::Failed{failure}}));
  // Results outside a check, and a download result while nothing is staged, are ignored.
  EXPECT_EQ(run(state::NothingStaged{}, {CheckUpToDate{}, DownloadFinished{}, Progress{5}}).published, 0);
}

TEST(UpdateMachine, StagedChecksAndInstalls) {
  using namespace input;
  const UpdateState staged = state::Staged{offer("120"), false, 2};
  // A check of the same build keeps it staged; another build is fetched.
  auto same = run(staged, {Check{false}, CheckOffer{offer("120"), false}});
  EXPECT_EQ(same.effects, "0-");
  EXPECT_TRUE(same.state == staged);
  auto other = run(staged, {Check{false}, CheckOffer{offer("121"), false}});
  EXPECT_EQ(other.effects, "01");
  // A held other build withdraws the staged one after an ordinary check.
  auto held = run(staged, {Check{false}, Check{false}, CheckOffer{offer("121"), true}});
  EXPECT_EQ(held.effects, "0-3");
  EXPECT_EQ(held.state.index(), 2u);
  auto held_required = run(staged, {Check{false}, Check{true}, CheckOffer{offer("121"), true}});
  EXPECT_EQ(held_required.effects, "0-1");
  EXPECT_EQ(run(staged, {Check{false}, CheckBundleAddress{}}).effects, "03");
  EXPECT_TRUE(run(staged, {Check{false}, CheckFailed{UpdateFailure::of(UpdateFailure::feed_unreachable)}}).state ==
              staged);

  // Later twice changes the state once; install, then a second install is not taken.
  auto later = run(staged, {Later{}, Later{}});
  EXPECT_EQ(later.published, 1);
  auto install = run(staged, {Install{true}, Install{false}});
  EXPECT_EQ(install.effects, "2-");
  EXPECT_EQ(install.state.index(), 6u);
  auto failed = run(install.state, {InstallFailed{UpdateFailure::of_install("install_unpack")}});
  EXPECT_EQ(std::get<state::Failed>(failed.state).failure.name, "install_unpack");
}

}  // namespace
}  // namespace tavrin::client_protocol::update
