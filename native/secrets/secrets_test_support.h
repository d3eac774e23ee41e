#pragma once

// Helpers of the device-only secrets tests: a temporary app data folder and
// a capture of the diagnostic log lines.

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "core/base/diagnostic_log.h"

namespace tavrin::secrets::testing {

// A fresh folder, removed with everything in it when the object goes.
class TemporaryFolder {
 public:
  TemporaryFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tavrin-secrets.XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  ~TemporaryFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  [[nodiscard]] const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Points standard error at a temporary file while it lives; `finish` waits
// for the log writer, puts standard error back and answers what was written.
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

}  // namespace tavrin::secrets::testing
