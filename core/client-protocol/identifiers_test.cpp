#include "core/client-protocol/identifiers.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "core/client-protocol/testing/oracle.h"

namespace tavrin::client_protocol {
namespace {

// Gives fixed bytes, repeating its pattern, and counts what it was asked for.
class PatternSource final : public RandomSource {
 public:
  explicit PatternSource(std::vector<std::uint8_t> pattern) : pattern_(std::move(pattern)) {}
  void fill(std::span<std::uint8_t> buffer) override {
    ++calls;
    for (auto& b : buffer) b = pattern_.empty() ? 0 : pattern_[next_++ % pattern_.size()];
  }
  int calls = 0;

 private:
  std::vector<std::uint8_t> pattern_;
  std::size_t next_ = 0;
};

TEST(Identifiers, HexAndUuidTextsFromKnownBytes) {
  EXPECT_EQ(hex_lower(std::vector<std::uint8_t>{0x00, 0xFF}), "00ff");
  EXPECT_EQ(hex_lower(std::string_view()), "");
  PatternSource ones({0xFF});
  EXPECT_EQ(uuid_v4(ones), "ffffffff-ffff-4fff-bfff-ffffffffffff");
  PatternSource zeros({0x00});
  EXPECT_EQ(uuid_v4(zeros), "00000000-0000-4000-8000-000000000000");
  PatternSource counting({0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF});
  EXPECT_EQ(random_hex(counting, 16), "0123456789abcdef0123456789abcdef");
  PatternSource untouched({0x11});
  EXPECT_EQ(random_hex(untouched, 0), "");
  EXPECT_EQ(untouched.calls, 0);
}

TEST(Identifiers, ParseUuidTextAcceptsOnlyTheDashedHexForm) {
  EXPECT_EQ(parse_uuid_text("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0"),
            std::optional<std::string>("0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"));
  // Version and variant digits play no part.
  EXPECT_TRUE(parse_uuid_text("00000000-0000-0000-0000-000000000000"));
  for (const char* text : {"0f1e2d3c4b5a697887965a5b4c3d2e1f0", "0f1e2d3c4-b5a-6978-8796-a5b4c3d2e1f0",
                           "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1fg", "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f00",
                           "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f", "", "{0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f}"}) {
    EXPECT_EQ(parse_uuid_text(text), std::nullopt) << text;
  }
}

// Python's uuid module reads our UUID texts and agrees on version and variant;
// hashlib and `openssl dgst -sha256` agree on every digest.
TEST(Identifiers, AgreeWithPythonAndOpenssl) {
  OsRandomSource random;
  std::vector<std::string> uuids;
  for (int i = 0; i < 200; ++i) uuids.push_back(uuid_v4(random));
  const auto checked = testing::run_oracle(
      "/usr/bin/python3 -c 'import sys,uuid\n"
      "for l in sys.stdin.read().split():\n"
      "  u=uuid.UUID(l); print(str(u)==l and u.version==4 and u.variant==uuid.RFC_4122)'",
      uuids);
  ASSERT_EQ(checked.size(), uuids.size());
  for (std::size_t i = 0; i < uuids.size(); ++i) EXPECT_EQ(checked[i], "True") << uuids[i];

  std::mt19937 gen(11);
  std::vector<std::string> inputs = {"", "abc", std::string(55, 'a'), std::string(56, 'a'), std::string(64, 'b'),
                                     std::string(1000, 'z')};
  for (int i = 0; i < 40; ++i) {
    std::string s;
    const std::size_t length = gen() % 300;
    for (std::size_t k = 0; k < length; ++k) s.push_back(static_cast<char>('a' + gen() % 26));
    inputs.push_back(s);
  }
  std::vector<std::string> lines;
  for (const auto& s : inputs) lines.push_back("[" + s + "]");
  const auto digests = testing::run_oracle(
      "/usr/bin/python3 -c 'import sys,hashlib\n"
      "for l in sys.stdin.read().split(\"\\n\")[:-1]:\n"
      "  print(hashlib.sha256(l[1:-1].encode()).hexdigest())'",
      lines);
  ASSERT_EQ(digests.size(), inputs.size());
  for (std::size_t i = 0; i < inputs.size(); ++i) EXPECT_EQ(sha256_hex(inputs[i]), digests[i]) << inputs[i];

  const auto openssl = testing::run_oracle("openssl dgst -sha256 -r", {"tavrin"});
  ASSERT_EQ(openssl.size(), 1u);
  EXPECT_EQ(openssl[0].substr(0, 64), sha256_hex(std::string_view("tavrin\n")));
  EXPECT_EQ(sha256_hex(std::string_view()), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

}  // namespace
}  // namespace tavrin::client_protocol
