#include "core/base/diagnostic_log.h"

#include "core/base/panic.h"
#include "core/base/testing/log_capture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace tavrin::diagnostic_log {
namespace {

using namespace std::chrono_literals;

using StandardErrorCapture = tavrin::test_support::LogCapture;

TEST(DiagnosticLogLines, EntryPointsWriteWholeLinesToStandardError) {
  StandardErrorCapture capture;
  log("native", "text holding\na line feed");
  fault("boundary misuse");
  log_and_wait("panic", "last\xE2\x80\xA8words");
  EXPECT_EQ(capture.finish(),
            "tavrin native text holding a line feed\n"
            "tavrin fault boundary misuse\n"
            "tavrin panic last words\n");
}

TEST(DiagnosticLogLines, AWaitWithAPassedDeadlineReturns) {
  log("native", "before the wait");
  wait(std::chrono::steady_clock::now() - 1h);
  wait(std::chrono::steady_clock::now() + 30s);
}

TEST(DiagnosticLogLinesDeathTest, TheDefaultPanicHookLogsUnderPanic) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(base::panic("broken\ninvariant"),
               "tavrin panic panicked at [^\n]*diagnostic_log_test.cpp:[0-9]+:[0-9]+: broken invariant\n");
}

}  // namespace
}  // namespace tavrin::diagnostic_log
