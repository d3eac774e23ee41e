#pragma once

// Test helper: runs an outside oracle program over lines of input and answers
// its output lines. The input goes through a temporary file, the command
// through the shell of popen (the command texts are the tests' own).

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace tavrin::client_protocol::testing {

inline std::vector<std::string> run_oracle(const std::string& command, const std::vector<std::string>& lines) {
  char path[] = "/tmp/tavrin-oracle-XXXXXX";
  const int fd = ::mkstemp(path);
  EXPECT_GE(fd, 0);
  std::string input;
  for (const auto& line : lines) input += line + "\n";
  EXPECT_EQ(::write(fd, input.data(), input.size()), static_cast<ssize_t>(input.size()));
  ::close(fd);
  std::vector<std::string> out;
  {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen((command + " < " + path).c_str(), "r"), ::pclose);
    EXPECT_NE(pipe, nullptr);
    std::string current;
    char buffer[4096];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe.get()) != nullptr) {
      current += buffer;
      if (!current.empty() && current.back() == '\n') {
        current.pop_back();
        out.push_back(std::move(current));
        current.clear();
      }
    }
  }
  ::unlink(path);
  return out;
}

}  // namespace tavrin::client_protocol::testing
