#include "desktop/DrawingThread/process_ending.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "desktop/DrawingThread/call_bound.h"
#include "desktop/DrawingThread/glib_faults.h"

namespace tavrin::desktop {
namespace {

std::exception_ptr chain_of(int depth) {
  try {
    try {
      if (depth > 1) std::rethrow_exception(chain_of(depth - 1));
      throw std::out_of_range("innermost");
    } catch (...) {
      std::throw_with_nested(std::runtime_error("level " + std::to_string(depth)));
    }
  } catch (...) {
    return std::current_exception();
  }
}

TEST(ProcessFault, TextNamesThePlaceThenTheExceptionsOuterFirst) {
  const ProcessFault none = ProcessFault::of("the core's stop did not return within 15 s", nullptr);
  EXPECT_EQ(none.text, "the core's stop did not return within 15 s");
  EXPECT_FALSE(none.has_exception);
  EXPECT_FALSE(none.result_code.has_value());
  EXPECT_TRUE(none.lines.empty());

  const ProcessFault two = ProcessFault::of("a place", chain_of(2));
  // Each nested level is the thrown type mixed with the nested exception.
  EXPECT_EQ(two.text.substr(0, 9), "a place: ");
  EXPECT_NE(two.text.find("std::out_of_range"), std::string::npos) << two.text;
  EXPECT_EQ(std::count(two.text.begin(), two.text.end(), ','), 2) << two.text;
  ASSERT_FALSE(two.lines.empty());
  EXPECT_EQ(two.lines[1], "level 2");
}

TEST(ProcessFault, AChainLongerThanEightIsCutAfterTheEighth) {
  const ProcessFault deep = ProcessFault::of("deep", chain_of(12));
  EXPECT_EQ(std::count(deep.text.begin(), deep.text.end(), ','), 7) << deep.text;
  EXPECT_EQ(deep.text.find("out_of_range"), std::string::npos);
}

TEST(ProcessFault, OnlyASystemErrorCarriesAResultCode) {
  const auto coded = ProcessFault::of(
      "p", std::make_exception_ptr(std::system_error(std::make_error_code(std::errc::bad_file_descriptor))));
  EXPECT_EQ(coded.result_code, EBADF);
  const auto plain = ProcessFault::of("p", std::make_exception_ptr(std::runtime_error("x")));
  EXPECT_TRUE(plain.has_exception);
  EXPECT_FALSE(plain.result_code.has_value());
}

TEST(ProcessEndingDeathTest, EndWorksRunOnceInOrderPassingOverOneThatThrows) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ProcessEnding::before_it_ends_with_the_fault(
            [](const ProcessFault& fault) { std::fprintf(stderr, "first saw <%s>\n", fault.place.c_str()); });
        ProcessEnding::before_it_ends([] { throw std::runtime_error("an end work broke"); });
        ProcessEnding::before_it_ends([] { std::fprintf(stderr, "third\n"); });
        ProcessEnding::on_fault("the place");
      },
      ::testing::ExitedWithCode(kFailFastStatus), "first saw <the place>\nthird\nthe place\n$");
}

TEST(ProcessEndingDeathTest, AFaultOfAnotherThreadWhileEndingFailsFastWithBothTexts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ProcessEnding::before_it_ends([] {
          std::thread([] { ProcessEnding::on_fault("the second place"); }).join();
        });
        ProcessEnding::on_fault("the first place");
      },
      ::testing::ExitedWithCode(kFailFastStatus),
      "the first place\r\nA later fault arrived while the process was ending: the second place\n$");
}

TEST(ProcessEndingDeathTest, AFaultOnTheEndingThreadJoinsTheLastWordAndTheWorksGoOn) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ProcessEnding::before_it_ends([] { ProcessEnding::on_fault("again"); });
        ProcessEnding::before_it_ends([] { std::fprintf(stderr, "still ran\n"); });
        ProcessEnding::on_fault("first");
      },
      ::testing::ExitedWithCode(kFailFastStatus),
      "^still ran\nfirst\r\nA later fault arrived while the process was ending: again\n$");
}

TEST(ProcessEndingDeathTest, AnExceptionLeavingAThreadEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        watch_uncaught_faults();
        std::thread([] { run_thread_body("a worker", [] { throw std::length_error("too long"); }); }).join();
      },
      ::testing::ExitedWithCode(kFailFastStatus), "an exception left a thread uncaught: std::length_error");
}

TEST(CallBound, AWatchDisposedInTimeEndsNothing) {
  auto watch = CallBound::arm(std::chrono::hours(1), "never");
  watch->dispose();
  watch->dispose();
}

TEST(CallBoundDeathTest, APassedBoundEndsTheProcessWithItsRecord) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        auto watch = CallBound::arm(std::chrono::milliseconds(0), "the core's stop did not return within 15 s");
        // The call that never returns: wait until the watch ends the process.
        std::mutex mutex;
        std::unique_lock lock(mutex);
        std::condition_variable().wait(lock, [] { return false; });
      },
      ::testing::ExitedWithCode(kFailFastStatus), "the core's stop did not return within 15 s\n$");
}

}  // namespace
}  // namespace tavrin::desktop

namespace tavrin::desktop {
namespace {

TEST(GlibFaults, ACriticalIsHandedOnAsOneLine) {
  std::vector<std::string> lines;
  route_glib_faults([&](const std::string& line) { lines.push_back(line); });
  g_log("Gtk", G_LOG_LEVEL_CRITICAL, "gtk_widget_show: assertion '%s' failed", "GTK_IS_WIDGET (widget)");
  route_glib_faults(nullptr);
  g_log("Gtk", G_LOG_LEVEL_CRITICAL, "no receiver");
  EXPECT_EQ(lines, (std::vector<std::string>{"Gtk critical: gtk_widget_show: assertion 'GTK_IS_WIDGET (widget)' failed"}));
}

TEST(GlibFaultsDeathTest, AnErrorEndsTheProcessInOrder) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        route_glib_faults(nullptr);
        g_error("the display went away");
      },
      ::testing::ExitedWithCode(kFailFastStatus),
      "an exception left a handler the UI framework called: std::runtime_error\n  std::runtime_error\n  "
      "the display went away");
}

}  // namespace
}  // namespace tavrin::desktop
