#pragma once

// Helpers shared by the CBOR reader and writer tests: hex byte literals, a
// small JSON tree for `read_json_value`, and running /usr/bin/python3 with
// cbor2 as a second, independent codec.

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

namespace tavrin::cbor_test {

// "18 05" → {0x18, 0x05}. Spaces are ignored.
inline std::vector<std::uint8_t> hex(std::string_view text) {
  std::vector<std::uint8_t> out;
  int high = -1;
  for (const char c : text) {
    int nibble;
    if (c >= '0' && c <= '9') nibble = c - '0';
    else if (c >= 'a' && c <= 'f') nibble = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') nibble = c - 'A' + 10;
    else continue;
    if (high < 0) {
      high = nibble;
    } else {
      out.push_back(static_cast<std::uint8_t>(high * 16 + nibble));
      high = -1;
    }
  }
  EXPECT_EQ(high, -1) << "odd number of hex digits in " << text;
  return out;
}

inline std::string to_hex(const std::vector<std::uint8_t>& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const std::uint8_t b : bytes) {
    if (!out.empty()) out += ' ';
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

// A JSON tree printed in a compact form: null, true, 1.5, "s", [..], {k:..}.
struct TestJson {
  struct Value {
    std::string printed;
  };
  static Value null() { return {"null"}; }
  static Value boolean(bool b) { return {b ? "true" : "false"}; }
  static Value number(double d) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", d);
    return {text};
  }
  static Value string(std::string_view s) { return {"\"" + std::string(s) + "\""}; }
  static Value array(std::vector<Value> items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + items[i].printed;
    return {out + "]"};
  }
  static Value object(std::vector<std::pair<std::string, Value>> members) {
    std::string out = "{";
    for (std::size_t i = 0; i < members.size(); ++i) {
      out += (i ? "," : "") + members[i].first + ":" + members[i].second.printed;
    }
    return {out + "}"};
  }
};

// Runs `script` with /usr/bin/python3 (Debian's, which has cbor2). The script
// sees the path of a file holding `input` as sys.argv[1]; its standard output
// is returned and its exit status stored in `exit_status`.
inline std::string run_python(std::string_view script, const std::vector<std::uint8_t>& input,
                              int* exit_status) {
  char path[] = "/tmp/tavrin-cbor-XXXXXX";
  const int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  if (!input.empty()) {
    EXPECT_EQ(write(fd, input.data(), input.size()), static_cast<ssize_t>(input.size()));
  }
  close(fd);
  char script_path[] = "/tmp/tavrin-cbor-py-XXXXXX";
  const int script_fd = mkstemp(script_path);
  EXPECT_GE(script_fd, 0);
  EXPECT_EQ(write(script_fd, script.data(), script.size()), static_cast<ssize_t>(script.size()));
  close(script_fd);
  const std::string command = std::string("PYTHONIOENCODING=utf-8 /usr/bin/python3 ") + script_path + " " + path;
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  EXPECT_NE(pipe, nullptr);
  if (pipe != nullptr) {
    std::array<char, 4096> buffer;
    std::size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) output.append(buffer.data(), n);
    *exit_status = pclose(pipe);
  }
  unlink(path);
  unlink(script_path);
  return output;
}

// Output of `script` as bytes given in hex on its standard output.
inline std::vector<std::uint8_t> python_hex_bytes(std::string_view script) {
  int status = -1;
  const std::string out = run_python(script, {}, &status);
  EXPECT_EQ(status, 0) << "python3 with cbor2 failed:\n" << script;
  return hex(out);
}

}  // namespace tavrin::cbor_test
