#pragma once

// Test helper: points the process's standard error at a temporary file while it
// lives; `finish` waits for the diagnostic log writer, puts standard error back
// and answers what was written meanwhile.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "core/base/diagnostic_log.h"

namespace tavrin::test_support {

class LogCapture {
 public:
  LogCapture() : file_(std::tmpfile()) {
    std::fflush(stderr);
    saved_ = ::dup(STDERR_FILENO);
    ::dup2(::fileno(file_), STDERR_FILENO);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  ~LogCapture() {
    if (file_ != nullptr) finish();
  }

  std::string finish() {
    diagnostic_log::wait(std::chrono::steady_clock::now() + std::chrono::seconds(30));
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    std::rewind(file_);
    std::string content;
    char buffer[1024];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file_)) > 0) content.append(buffer, n);
    std::fclose(file_);
    file_ = nullptr;
    return content;
  }

 private:
  std::FILE* file_;
  int saved_ = -1;
};

}  // namespace tavrin::test_support
