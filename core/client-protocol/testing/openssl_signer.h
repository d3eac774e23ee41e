#pragma once

// Test helper: P-256 keys and ECDSA signatures made by the `openssl` command
// line, so that the verifier is checked against a signer nobody here wrote.
// Commands run from an argument vector; files live in a temporary folder.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "core/client-protocol/room_key.h"
#include "core/client-protocol/testing/temp_dir.h"

extern char** environ;

namespace tavrin::client_protocol::testing {

// Runs a program with its arguments; true when it exited with 0.
inline bool run_program(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

inline std::string base64_of(const std::string& bytes) {
  return room_key::base64_encode(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

class OpensslSigner {
 public:
  // Makes `count` P-256 keys named key0, key1, ...
  explicit OpensslSigner(int count) {
    for (int i = 0; i < count; ++i) {
      const std::string name = (dir_ / ("key" + std::to_string(i))).string();
      EXPECT_TRUE(run_program({"openssl", "ecparam", "-name", "prime256v1", "-genkey", "-noout", "-out",
                               name + ".pem"}));
      EXPECT_TRUE(run_program({"openssl", "ec", "-in", name + ".pem", "-pubout", "-outform", "DER", "-out",
                               name + ".der"}));
      EXPECT_TRUE(run_program({"openssl", "ec", "-in", name + ".pem", "-pubout", "-out", name + ".pub.pem"}));
      keys_.push_back(name);
    }
  }

  // {"public_keys": [...]} of the given keys, in that order.
  [[nodiscard]] std::string keys_json(const std::vector<int>& which) const {
    std::string out = R"({"public_keys":[)";
    for (std::size_t i = 0; i < which.size(); ++i) {
      if (i > 0) out += ",";
      out += "\"" + base64_of(read_text(keys_[which[i]] + ".der")) + "\"";
    }
    return out + "]}";
  }

  // The DER signature of key `key` over SHA-256 of `message`.
  [[nodiscard]] std::string sign(int key, const std::string& message) {
    const std::string input = (dir_ / ("message" + std::to_string(++serial_))).string();
    const std::string output = input + ".sig";
    write_text(input, message);
    EXPECT_TRUE(run_program({"openssl", "dgst", "-sha256", "-sign", keys_[key] + ".pem", "-out", output, input}));
    return read_text(output);
  }

  // An envelope of `payload` with the base64 of the given signatures.
  [[nodiscard]] static std::string envelope(const std::string& payload, const std::vector<std::string>& signatures,
                                            const std::string& extra = "") {
    std::string out = "{" + extra + R"("payload":")" + base64_of(payload) + R"(","signatures":[)";
    for (std::size_t i = 0; i < signatures.size(); ++i) {
      if (i > 0) out += ",";
      out += "\"" + base64_of(signatures[i]) + "\"";
    }
    return out + "]}";
  }

  [[nodiscard]] std::string public_pem(int key) const { return keys_[key] + ".pub.pem"; }
  [[nodiscard]] const std::filesystem::path& dir() const { return dir_.path(); }

 private:
  TempDir dir_;
  std::vector<std::string> keys_;
  int serial_ = 0;
};

}  // namespace tavrin::client_protocol::testing
