#include "core/client-protocol/host_model.h"

#include <gtest/gtest.h>

#include "core/client-protocol/client_runtime.h"
#include "core/runtime/testing/runtime_fixture.h"

namespace tavrin::client_protocol::client_runtime {
namespace {

namespace fx = host_effect;

ScreenFacts shown(bool locked = false) {
  ScreenFacts facts;
  facts.open_windows = 1;
  facts.visible_windows = 1;
  facts.app_active = true;
  facts.session_locked = locked;
  facts.displays_asleep = 0;
  return facts;
}

TEST(HostModel, IdleAnswersSetTheAwayCheck) {
  struct Case {
    bool known;
    double idle;
    std::uint8_t away;
    double timer;
  };
  // 280 s idle leaves 20 s; 299 s leaves 1 s, checked after 2 s; 400 s is
  // away, checked again after 2 s; an unknown idle time trusts nothing.
  const Case cases[] = {{true, 280, 1, 20}, {true, 299, 1, 2}, {true, 400, 2, 2}, {false, 400, 1, 300}};
  for (const auto& c : cases) {
    HostState state;
    EXPECT_EQ(state.step(host_fact::Screen{shown()}), std::vector<HostEffect>{fx::AskIdle{}});
    const auto effects = state.step(host_fact::IdleAnswer{c.known, c.idle});
    ASSERT_FALSE(effects.empty());
    EXPECT_EQ(effects[0], HostEffect(fx::StartTimer{kAwayTimer, c.timer})) << c.idle;
    EXPECT_EQ(state.away, c.away) << c.idle;
    // Present users bring the app to the foreground.
    EXPECT_EQ(effects.size() == 2 && effects[1] == HostEffect(fx::Foreground{}), c.away == 1) << c.idle;
    EXPECT_EQ(state.present(), c.away == 1);
  }
}

TEST(HostModel, UnlockStartsTheGraceThatIgnoresIdleTime) {
  HostState state;
  (void)state.step(host_fact::Screen{shown(true)});
  EXPECT_FALSE(state.screen_usable());
  // Unlocking: grace, and the away check starts at once without asking.
  EXPECT_EQ(state.step(host_fact::Screen{shown(false)}),
            (std::vector<HostEffect>{fx::StartTimer{kGraceTimer, kGracePeriod},
                                     fx::StartTimer{kAwayTimer, kAwayAllowance}, fx::Foreground{}}));
  EXPECT_TRUE(state.grace);
  // During grace a long idle time still gives the full allowance.
  EXPECT_EQ(state.step(host_fact::IdleAnswer{true, 1000}),
            (std::vector<HostEffect>{fx::StartTimer{kAwayTimer, kAwayAllowance}}));
  // The grace ends: the idle time is asked again.
  EXPECT_EQ(state.step(host_fact::TimerFired{kGraceTimer}), std::vector<HostEffect>{fx::AskIdle{}});
  EXPECT_TRUE(state.step(host_fact::TimerFired{kGraceTimer}).empty());
}

TEST(HostModel, BackgroundIsDebouncedExceptOnSleep) {
  HostState state;
  (void)state.step(host_fact::Screen{shown()});
  (void)state.step(host_fact::IdleAnswer{true, 0});
  ASSERT_EQ(state.foreground, 1);
  ScreenFacts hidden = shown();
  hidden.visible_windows = 0;
  EXPECT_EQ(state.step(host_fact::Screen{hidden}),
            (std::vector<HostEffect>{fx::CancelTimer{kAwayTimer}, fx::StartTimer{kBackgroundTimer, 5}}));
  // Back within the 5 s: the debounce is cancelled and nothing is reported.
  EXPECT_EQ(state.step(host_fact::Screen{shown()}),
            (std::vector<HostEffect>{fx::AskIdle{}}));
  EXPECT_EQ(state.step(host_fact::IdleAnswer{true, 0}),
            (std::vector<HostEffect>{fx::StartTimer{kAwayTimer, 300}, fx::CancelTimer{kBackgroundTimer}}));
  // Hidden again and the timer fires: background.
  (void)state.step(host_fact::Screen{hidden});
  EXPECT_EQ(state.step(host_fact::TimerFired{kBackgroundTimer}), std::vector<HostEffect>{fx::Background{}});
  EXPECT_TRUE(state.step(host_fact::TimerFired{kBackgroundTimer}).empty());

  // Sleep reports background at once, cancelling a pending debounce.
  (void)state.step(host_fact::Screen{shown()});
  (void)state.step(host_fact::IdleAnswer{true, 0});
  (void)state.step(host_fact::Screen{hidden});
  ASSERT_EQ(state.foreground, 2);
  EXPECT_EQ(state.step(host_fact::Sleep{}),
            (std::vector<HostEffect>{fx::CancelTimer{kBackgroundTimer}, fx::Background{}}));
  EXPECT_EQ(state.foreground, 0);
}

TEST(HostModel, NetworkAndWakeAndHold) {
  HostState state;
  EXPECT_EQ(state.step(host_fact::NetworkPath{7, 2}), std::vector<HostEffect>{fx::Reachability{2}});
  EXPECT_TRUE(state.step(host_fact::NetworkPath{7, 2}).empty());
  EXPECT_EQ(state.step(host_fact::NetworkPath{8, 2}), std::vector<HostEffect>{fx::Reachability{2}});
  // Wake always repeats the reachability, 2 told as 1.
  EXPECT_EQ(state.step(host_fact::Wake{}), std::vector<HostEffect>{fx::Reachability{1}});
  // A hold keeps the app in the foreground even with nothing shown; its end
  // starts the grace.
  EXPECT_EQ(state.step(host_fact::Hold{true}), std::vector<HostEffect>{fx::Foreground{}});
  EXPECT_EQ(state.step(host_fact::Hold{false}),
            (std::vector<HostEffect>{fx::StartTimer{kGraceTimer, 300}, fx::StartTimer{kBackgroundTimer, 5}}));
  // At rest: displays known, no window, background, reachable, unoccupied.
  ScreenFacts none;
  none.displays_asleep = 1;
  (void)state.step(host_fact::Screen{none});
  (void)state.step(host_fact::TimerFired{kBackgroundTimer});
  EXPECT_TRUE(state.at_rest(false));
  EXPECT_FALSE(state.at_rest(true));
}

TEST(HostModelRuntime, TimersRunOnTheClockAndNoticesReachTheAccount) {
  runtime::testing::TestRuntime test;
  RuntimeConfig config;
  double idle = 280;
  config.idle_seconds = [&idle]() -> std::optional<double> { return idle; };
  std::vector<std::uint8_t> network;
  config.network_port = [&network](std::uint8_t byte) { network.push_back(byte); };
  std::shared_ptr<RuntimeHandle> handle;
  {
    auto guard = test.runtime->enter();
    handle = RuntimeHandle::start(config, test.handle());
  }
  auto& shared = *handle->shared();
  std::vector<std::pair<HostNotice, bool>> notices;
  AccountReceivers receivers;
  receivers.host_notice = [&notices](HostNotice notice, bool flag) { notices.emplace_back(notice, flag); };
  auto account = std::make_shared<AccountRuntime>("a", AccountRequestContext{}, receivers);
  shared.set_current_account(account);
  notices.clear();
  int flushes = 0;
  shared.set_telemetry_flush([&flushes] { ++flushes; });

  shared.tell_host(shown());
  EXPECT_EQ(notices, (std::vector<std::pair<HostNotice, bool>>{
                         {HostNotice::screen_usable, true}, {HostNotice::app_active, true}, {HostNotice::present, true}}));
  EXPECT_EQ(shared.host_state().away, 1);

  // The away check fires after the 20 s left: the user has been idle long
  // enough now, so the account hears the user is away.
  notices.clear();
  idle = 400;
  ASSERT_TRUE(test.clock->wait_for_sleepers(1));
  test.clock->advance(std::chrono::seconds(20));
  runtime::testing::spin_until([&] { return shared.host_state().away == 2; });
  EXPECT_EQ(notices, (std::vector<std::pair<HostNotice, bool>>{{HostNotice::present, false}}));
  EXPECT_EQ(shared.host_state().foreground, 2);

  // Hiding every window stops the screen being usable: the telemetry is
  // flushed; 5 s later the app is in the background and, with the network
  // reachable, the runtime rests.
  auto rest = shared.watch_rest();
  handle->network_path_changed(1, 1);
  EXPECT_EQ(network, std::vector<std::uint8_t>{1});
  ScreenFacts none;
  none.displays_asleep = 0;
  shared.tell_host(none);
  EXPECT_EQ(flushes, 1);
  EXPECT_FALSE(*rest.borrow());
  ASSERT_TRUE(test.clock->wait_for_sleepers(1));
  test.clock->advance(std::chrono::seconds(5));
  runtime::testing::spin_until([&] { return *rest.borrow(); });
  EXPECT_EQ(shared.host_state().foreground, 0);
  shared.set_occupancy(std::make_shared<int>(1));
  EXPECT_FALSE(*rest.borrow());
}

}  // namespace
}  // namespace tavrin::client_protocol::client_runtime
