#pragma once

// Test helper: runs a command line through the shell (tests only: their
// commands are built from fixed words and temporary paths) and answers
// what it wrote to standard output.

#include <array>
#include <cstdio>
#include <string>

namespace tavrin::test_support {

inline std::string run_command(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  std::array<char, 512> chunk{};
  while (std::fgets(chunk.data(), chunk.size(), pipe) != nullptr) out += chunk.data();
  pclose(pipe);
  return out;
}

}  // namespace tavrin::test_support
