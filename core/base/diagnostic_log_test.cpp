#include "core/base/diagnostic_log.h"

#include "core/base/panic.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace tavrin::diagnostic_log {
namespace {

using namespace std::chrono_literals;

// Points the process's standard error at a temporary file while it lives;
// `finish` waits for the log writer, puts standard error back and answers
// what was written meanwhile.
class StandardErrorCapture {
 public:
  StandardErrorCapture() : file_(std::tmpfile()) {
    std::fflush(stderr);
    saved_ = ::dup(STDERR_FILENO);
    ::dup2(::fileno(file_), STDERR_FILENO);
  }

  std::string finish() {
    wait(std::chrono::steady_clock::now() + 30s);
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    std::rewind(file_);
    std::string content;
    char buffer[1024];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file_)) > 0) content.append(buffer, n);
    std::fclose(file_);
    return content;
  }

 private:
  std::FILE* file_;
  int saved_ = -1;
};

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
