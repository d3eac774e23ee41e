// The host's services behind the OS ports: workers and the stop's wait,
// the alerts, browser sign-in returns, the app lock cover and the slots of
// the record.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "core/app-binding/ui_thread_jobs.h"
#include "core/base/testing/log_capture.h"
#include "core/client-protocol/device_secrets_port.h"
#include "core/client-protocol/user_confirmation_key_port.h"
#include "core/runtime/clock.h"
#include "native/host/alerts.h"
#include "native/host/clipboard.h"
#include "native/host/native_threads.h"
#include "native/host/os_ports.h"
#include "native/host/web_authentication.h"
#include "native/secrets/device_only_secrets.h"

namespace tavrin::native_host {
namespace {

using namespace std::chrono_literals;
namespace dw = drawing_wire;
using End = app_core::WebAuthenticationEnd;

// Waits (bounded) until the thread's end is marked.
bool ends_within(const std::shared_ptr<app_core::ThreadEnding>& ending) {
  const auto clock = runtime::system_clock();
  return !ending->wait_until(*clock, clock->now() + 10s).has_value();
}

TEST(NativeWorker, RunsJobsInOrderAndEndsOnce) {
  auto worker = Worker::start("test-worker");
  ASSERT_TRUE(worker);
  std::vector<int> ran;
  std::promise<void> done;
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE((*worker)->post([&ran, i] { ran.push_back(i); }));
  }
  EXPECT_TRUE((*worker)->post([&done] { done.set_value(); }));
  done.get_future().wait();
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
  EXPECT_TRUE((*worker)->end());
  EXPECT_FALSE((*worker)->end());
  // Posting after the end hands the job back unrun.
  bool late_ran = false;
  EXPECT_FALSE((*worker)->post([&late_ran] { late_ran = true; }));
  EXPECT_TRUE(ends_within((*worker)->ending()));
  EXPECT_FALSE(late_ran);
}

TEST(NativeWorker, AJobQueuedBehindTheEndNeverRuns) {
  auto worker = Worker::start("test-worker");
  ASSERT_TRUE(worker);
  std::promise<void> entered;
  std::promise<void> release;
  auto released = release.get_future().share();
  ASSERT_TRUE((*worker)->post([&entered, released] {
    entered.set_value();
    released.wait();
  }));
  entered.get_future().wait();
  bool queued_ran = false;
  ASSERT_TRUE((*worker)->post([&queued_ran] { queued_ran = true; }));
  EXPECT_TRUE((*worker)->end());
  release.set_value();
  EXPECT_TRUE(ends_within((*worker)->ending()));
  EXPECT_FALSE(queued_ran);
}

TEST(NativeWorker, DroppingTheLastHandleRunsWhatIsQueuedThenEnds) {
  auto worker = Worker::start("test-worker");
  ASSERT_TRUE(worker);
  auto ending = (*worker)->ending();
  std::promise<void> ran;
  ASSERT_TRUE((*worker)->post([&ran] { ran.set_value(); }));
  worker->reset();
  EXPECT_EQ(ran.get_future().wait_for(10s), std::future_status::ready);
  EXPECT_TRUE(ends_within(ending));
}

TEST(NativeThreadsWait, AThreadThatNeverEndsIsNamedOnceAtTheDeadline) {
  const auto clock = runtime::ManualClock::create();
  auto ended = std::make_shared<app_core::ThreadEnding>("ended-thread");
  ended->mark_ended();
  auto stuck = std::make_shared<app_core::ThreadEnding>("stuck-thread");
  test_support::LogCapture capture;
  const auto deadline = clock->now() + 250ms;
  std::thread mover([&clock, deadline] {
    while (clock->now() < deadline) {
      clock->advance(50ms);
      std::this_thread::sleep_for(1ms);
    }
  });
  const std::size_t left = wait_for_native_threads({ended, stuck}, *clock, deadline);
  mover.join();
  const std::string log = capture.finish();
  EXPECT_EQ(left, 1u);
  EXPECT_NE(log.find("tavrin native thread left name=stuck-thread\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("name=ended-thread"), std::string::npos) << log;
  EXPECT_NE(log.find("tavrin native stopped threads_left=1\n"), std::string::npos) << log;
}

// The alerts over a registry with window 7 open; pushed messages collect.
class AlertsTest : public ::testing::Test {
 protected:
  AlertsTest() {
    windows_->opened(7, 0x1234);
    alerts_ = std::make_shared<Alerts>(windows_, [this](dw::ToDrawing message) { pushed_.push_back(message); });
  }
  std::shared_ptr<OpenWindows> windows_ = std::make_shared<OpenWindows>();
  std::vector<dw::ToDrawing> pushed_;
  std::shared_ptr<Alerts> alerts_;
};

TEST_F(AlertsTest, AnAnswerReachesItsAskerOnce) {
  std::vector<bool> answers;
  const auto request = alerts_->show(7, {"t", "m", "ok", "no"}, [&answers](bool yes) { answers.push_back(yes); });
  ASSERT_TRUE(request);
  ASSERT_EQ(pushed_.size(), 1u);
  const auto* confirmation = std::get_if<dw::Confirmation>(&pushed_[0].message());
  ASSERT_NE(confirmation, nullptr);
  EXPECT_EQ(confirmation->request, *request);
  EXPECT_EQ(confirmation->window, 7u);
  test_support::LogCapture capture;
  alerts_->answered(*request, true);
  alerts_->answered(*request, false);  // not waiting any more
  alerts_->answered(99, true);         // never raised
  const std::string log = capture.finish();
  EXPECT_EQ(answers, (std::vector<bool>{true}));
  EXPECT_NE(log.find("window_alerts answer not_waiting request=99"), std::string::npos) << log;
}

TEST_F(AlertsTest, ClosedWindowsAndTheEndAnswerFalse) {
  std::vector<std::pair<int, bool>> answers;
  test_support::LogCapture capture;
  EXPECT_FALSE(alerts_->show(8, {}, [&answers](bool yes) { answers.emplace_back(0, yes); }));
  ASSERT_TRUE(alerts_->show(7, {}, [&answers](bool yes) { answers.emplace_back(1, yes); }));
  windows_->opened(9, 0x99);
  ASSERT_TRUE(alerts_->show(9, {}, [&answers](bool yes) { answers.emplace_back(2, yes); }));
  alerts_->forget_window(7);
  EXPECT_EQ(alerts_->waiting(), 1u);
  alerts_->end();
  EXPECT_FALSE(alerts_->show(9, {}, [&answers](bool yes) { answers.emplace_back(3, yes); }));
  const std::string log = capture.finish();
  EXPECT_EQ(answers, (std::vector<std::pair<int, bool>>{{0, false}, {1, false}, {2, false}, {3, false}}));
  EXPECT_NE(log.find("tavrin native window_alerts confirm no_window\n"), std::string::npos) << log;
  EXPECT_EQ(pushed_.size(), 2u);
}

TEST(WebAuthenticationAddress, OnlyPlainWebAddresses) {
  struct Case {
    std::string_view address;
    bool opened;
  };
  for (const Case& c : std::vector<Case>{
           {"https://id.example/authorize?x=1", true},
           {"HTTP://id.example/", true},
           {"ftp://id.example/", false},
           {"https://id.example/a b", false},
           {"https://id.example/\"", false},
           {"https://id.example/\x7f", false},
           {"https://id.example/\xc2\x85", false},
           {"https//no-colon", false},
           {"javascript:alert(1)", false},
       }) {
    EXPECT_EQ(is_sign_in_address(c.address), c.opened) << c.address;
  }
  EXPECT_TRUE(is_openable_address("mailto:a@example.com"));
  EXPECT_FALSE(is_openable_address("-x:y"));
  EXPECT_FALSE(is_openable_address("--help"));
  EXPECT_FALSE(is_openable_address("https://a.example/\n"));
}

TEST(WebAuthenticationReturn, TheCallbackLinkAnswersOneWaitingSignIn) {
  std::vector<std::string> opened;
  WebAuthentication web("tavrin-desktop", [&opened](std::string address) {
    opened.push_back(std::move(address));
    return true;
  });
  // No sign-in waits: the link goes on.
  EXPECT_FALSE(web.offer_link("tavrin-desktop://sign-in/callback?code=1"));
  std::vector<End> ends;
  web.open_session("https://id.example/a", "tavrin-desktop", false, [&ends](End end) { ends.push_back(end); });
  ASSERT_EQ(opened, (std::vector<std::string>{"https://id.example/a"}));
  // A second session while one waits is busy.
  web.open_session("https://id.example/b", "tavrin-desktop", false, [&ends](End end) { ends.push_back(end); });
  // Links that are not the callback address are not taken.
  EXPECT_FALSE(web.offer_link("other://sign-in/callback"));
  EXPECT_FALSE(web.offer_link("tavrin-desktop://chat/42"));
  EXPECT_FALSE(web.offer_link("tavrin-desktop://sign-in/callbackx"));
  test_support::LogCapture capture;
  EXPECT_TRUE(web.offer_link("TAVRIN-Desktop://sign-in/callback?code=2"));
  EXPECT_FALSE(web.offer_link("tavrin-desktop://sign-in/callback?code=3"));
  const std::string log = capture.finish();
  ASSERT_EQ(ends.size(), 2u);
  EXPECT_EQ(ends[0].kind, End::Case::busy);
  EXPECT_EQ(ends[1], (End{End::Case::returned, "TAVRIN-Desktop://sign-in/callback?code=2"}));
  EXPECT_NE(log.find("tavrin native web_authentication return_taken session=1\n"), std::string::npos) << log;
}

TEST(WebAuthenticationReturn, RefusedAddressesUnreachableBrowsersAndEnds) {
  bool reach = false;
  int opens = 0;
  WebAuthentication web("tavrin-desktop", [&](std::string) {
    ++opens;
    return reach;
  });
  std::vector<End::Case> ends;
  auto note = [&ends](End end) { ends.push_back(end.kind); };
  web.open_session("ftp://id.example/", "tavrin-desktop", false, note);
  web.open_session("https://id.example/ a", "tavrin-desktop", false, note);
  web.open_session("https://id.example/", "other", false, note);
  web.open_session("https://id.example/", "tavrin-desktop", false, note);  // the browser is not reached
  reach = true;
  web.open_session("https://id.example/", "tavrin-desktop", false, note);
  web.end_session();
  web.end_session();  // nothing waits any more
  EXPECT_EQ(opens, 2);
  EXPECT_EQ(ends, (std::vector<End::Case>{End::Case::failed, End::Case::failed, End::Case::callback_unsupported,
                                          End::Case::failed, End::Case::closed}));
}

// The app lock cover, with the drawing thread being this test's thread.
class AppLockCoverTest : public ::testing::Test {
 protected:
  AppLockCoverTest() {
    views_.drawing_thread = std::this_thread::get_id();
    views_.post_job = [this](std::function<void()> job) { jobs_.push_back(std::move(job)); };
    views_.push_now = [this](dw::ToDrawing message) {
      pushed_.push_back(std::get<dw::AppLockCoverChanged>(message.message()).worn_state);
    };
    cover_ = std::make_shared<AppLockCover>(views_);
  }
  void run_jobs() {
    auto jobs = std::move(jobs_);
    jobs_.clear();
    for (auto& job : jobs) job();
  }
  DrawingViews views_;
  std::vector<std::function<void()>> jobs_;
  std::vector<std::optional<std::uint8_t>> pushed_;
  std::shared_ptr<AppLockCover> cover_;
};

TEST_F(AppLockCoverTest, DeliversOnlyChangesInOrder) {
  test_support::LogCapture capture;
  cover_->set(-1);  // a fresh cover is lifted already
  cover_->set(0);
  cover_->set(0);
  cover_->set(-1);
  const std::string log = capture.finish();
  EXPECT_EQ(pushed_, (std::vector<std::optional<std::uint8_t>>{0, std::nullopt}));
  EXPECT_NE(log.find("tavrin native app_lock cover standing controls=offered\n"
                     "tavrin native app_lock cover lifted\n"),
            std::string::npos)
      << log;
}

TEST_F(AppLockCoverTest, SetsFromOtherThreadsCollapseIntoOneDelivery) {
  std::thread([this] {
    cover_->set(1);
    cover_->set(2);
  }).join();
  ASSERT_EQ(jobs_.size(), 2u);
  run_jobs();
  EXPECT_EQ(pushed_, (std::vector<std::optional<std::uint8_t>>{2}));
}

// The record a start builds: every required slot filled, the stand-alone
// notification ports, call standing and the window raiser.
class BuiltPortsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WorkerPorts worker;
    worker.views.port = std::make_shared<NoPosts>();
    worker.views.drawing_thread = std::this_thread::get_id();
    worker.views.post_job = [](std::function<void()> job) { job(); };
    worker.views.push_now = [](dw::ToDrawing) {};
    worker.open_windows = windows_;
    worker.alerts = std::make_shared<Alerts>(windows_, [](dw::ToDrawing) {});
    worker.app_lock = std::make_shared<AppLockCover>(worker.views);
    auto opener = ShellOpener::start();
    ASSERT_TRUE(opener);
    opener_ = *opener;
    worker.shell_opener = opener_;
    auto clipboard = Clipboard::start();
    ASSERT_TRUE(clipboard) << clipboard.error().message;
    clipboard_ = *clipboard;
    worker.clipboard = clipboard_;
    worker.device_only_secrets = secrets::open_device_only_secrets(folder_);
    test_support::LogCapture capture;
    auto built = build_os_ports(std::move(worker));
    build_log_ = capture.finish();
    ASSERT_TRUE(built) << built.error().message;
    built_ = *std::move(built);
  }
  void TearDown() override {
    for (const auto& worker : built_.workers) (void)worker->end();
    if (opener_) (void)opener_->end();
    if (clipboard_) clipboard_->end();
    std::filesystem::remove_all(folder_);
  }

  class NoPosts final : public app_binding::DrawingThreadPort {
   public:
    void post(std::shared_ptr<app_binding::UiThreadJobSlot>) override {}
  };

  std::string folder_ = [] {
    char name[] = "/tmp/os-ports-XXXXXX";
    return std::string(::mkdtemp(name));
  }();
  std::shared_ptr<OpenWindows> windows_ = std::make_shared<OpenWindows>();
  std::shared_ptr<ShellOpener> opener_;
  std::shared_ptr<Clipboard> clipboard_;
  BuiltOsPorts built_;
  std::string build_log_;
};

TEST_F(BuiltPortsTest, EveryRequiredSlotIsFilled) {
  EXPECT_TRUE(built_.ports->empty_required_slots().empty());
  EXPECT_EQ(built_.ports->empty_optional_slots(), (std::vector<std::uint8_t>{46, 48, 49, 51}));
  EXPECT_NE(build_log_.find("tavrin native text_line_measuring none typeface=not_stated\n"), std::string::npos)
      << build_log_;
  EXPECT_EQ(built_.ports->web_authentication->callback_scheme(), "tavrin-desktop");
  // The device-only secrets slot reaches the store the start opened.
  const auto& secrets = built_.ports->device_only_secrets;
  ASSERT_TRUE(secrets->write("probe", {1, 2, 3}));
  const auto read = secrets->read("probe");
  ASSERT_TRUE(read && *read);
  EXPECT_EQ(**read, (std::vector<std::uint8_t>{1, 2, 3}));
  // The user-confirmation keys keep their private halves in that store: a
  // key made through slot 4 signs, and is gone from it once removed.
  const auto& keys = built_.ports->user_confirmation_key;
  const auto key = keys->create();
  ASSERT_TRUE(key);
  const std::string name(key->representation.begin(), key->representation.end());
  const auto kept = secrets->read(name);
  ASSERT_TRUE(kept && *kept);
  ASSERT_TRUE(keys->sign(key->representation, "challenge", "sign in"));
  ASSERT_TRUE(keys->remove(key->representation));
  const auto gone = secrets->read(name);
  ASSERT_TRUE(gone);
  EXPECT_FALSE(*gone);
}

TEST_F(BuiltPortsTest, StandAloneNotificationsCallStandingAndRaises) {
  const auto& ports = *built_.ports;
  test_support::LogCapture capture;
  EXPECT_EQ(ports.notification_permission->state(), 2);
  EXPECT_EQ(ports.notification_permission->request(), 2);
  EXPECT_TRUE(ports.delivered_notifications->list().empty());
  ports.delivered_notifications->remove({"a"});
  ports.delivered_notifications->remove_all();
  ports.app_icon_badge->show(3);
  ports.call_standing->set_standing(true);
  ports.window_raise->raise(41);  // not an open window
  // The codec answers every request: this photo is missing.
  EXPECT_EQ(ports.chat_photo_encoding->encode("/nowhere/a.png", "/nowhere", {1U << 20, 2048, 80}), 1);
  // The raiser's log line comes from its own thread, which runs jobs in
  // order and drops what is still queued when it ends: wait for a job posted
  // after the raise before ending it.
  auto raiser = built_.workers[1];
  std::promise<void> raised;
  ASSERT_TRUE(raiser->post([&raised] { raised.set_value(); }));
  ASSERT_EQ(raised.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
  (void)raiser->end();
  EXPECT_TRUE(ends_within(raiser->ending()));
  const std::string log = capture.finish();
  for (const char* line : {"notification_permission request\n", "delivered_notifications remove\n",
                           "delivered_notifications remove_all\n", "app_icon_badge show\n",
                           "call_standing standing=true\n", "windows raise window=41 not_open\n"}) {
    EXPECT_NE(log.find(std::string("tavrin native ") + line), std::string::npos) << line << log;
  }
  EXPECT_EQ(raiser->ending()->name(), "window-raiser");
}

TEST_F(BuiltPortsTest, SettingsPanesWithoutAnAddressOpenNothing) {
  test_support::LogCapture capture;
  EXPECT_FALSE(built_.ports->os_surfaces->open_settings(app_core::SettingsPane::app));
  EXPECT_FALSE(built_.ports->os_surfaces->open_url("--version"));
  const std::string log = capture.finish();
  EXPECT_NE(log.find("tavrin native os_surfaces open_settings not_available pane=5\n"), std::string::npos) << log;
  EXPECT_NE(log.find("tavrin native os_surfaces open_url refused\n"), std::string::npos) << log;
}

// The locale port's days in a zone with daylight-saving changes; the
// expected instants are what `TZ=Europe/Berlin date -d` gives.
TEST(IcuLocalePort, DaysAcrossDaylightSavingChanges) {
  const char* saved = std::getenv("TZ");
  const std::string saved_tz = saved ? saved : "";
  ::setenv("TZ", "Europe/Berlin", 1);
  const auto locale = make_icu_locale_port();
  if (saved) {
    ::setenv("TZ", saved_tz.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  EXPECT_EQ(locale->time_zone_id(), "Europe/Berlin");
  // 2024-03-31 (23 hours) starts at 2024-03-30T23:00Z; 2024-10-27 (25 hours)
  // at 2024-10-26T22:00Z.
  EXPECT_EQ(locale->start_of_day({2024, 3, 31}), 1711839600000);
  EXPECT_EQ(locale->start_of_day({2024, 10, 27}), 1729980000000);
  EXPECT_EQ(locale->day_of_instant(1711839600000), (app_core::CalendarDay{2024, 3, 31}));
  EXPECT_EQ(locale->day_of_instant(1711839599999), (app_core::CalendarDay{2024, 3, 30}));
  EXPECT_FALSE(locale->start_of_day({2024, 2, 30}));
  EXPECT_EQ(locale->date_text(1729980000000, "yyyy-MM-dd HH:mm", "en"), "2024-10-27 00:00");
}

}  // namespace
}  // namespace tavrin::native_host
