#pragma once

// Helpers of the device-only secrets tests: a temporary app data folder and
// a capture of the diagnostic log lines.

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/base/diagnostic_log.h"
#include "core/base/testing/log_capture.h"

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

using LogCapture = tavrin::test_support::LogCapture;

}  // namespace tavrin::secrets::testing
