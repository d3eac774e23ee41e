#include "desktop/WireBytes/wire_bytes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tavrin::desktop::wire_bytes {
namespace {

std::vector<std::uint8_t> from_hex(const std::string& hex) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

// The table's verdicts come from Python's strict decoder and agree with Node's
// fatal TextDecoder (testdata/check_utf8_stress.js).
TEST(WireBytes, Utf8AgreesWithPythonAndNodeOnTheStressTable) {
  const char* root = std::getenv("TAVRIN_SOURCE_DIR");
  ASSERT_NE(root, nullptr);
  std::ifstream table(std::string(root) + "/desktop/WireBytes/testdata/utf8_stress.txt");
  ASSERT_TRUE(table.good());
  std::string hex;
  int verdict = 0;
  int lines = 0;
  while (table >> hex >> verdict) {
    const auto bytes = hex == "-" ? std::vector<std::uint8_t>{} : from_hex(hex);
    EXPECT_EQ(is_utf8(bytes), verdict == 1) << hex;
    ++lines;
  }
  EXPECT_GT(lines, 400);
}

TEST(WireBytes, HeadsAreShortest) {
  struct Case {
    std::uint8_t major;
    std::uint64_t argument;
    std::vector<std::uint8_t> bytes;
  };
  const Case cases[] = {
      {0x00, 0, {0x00}},
      {0x00, 23, {0x17}},
      {0x00, 24, {0x18, 0x18}},
      {0x00, 255, {0x18, 0xFF}},
      {0x00, 256, {0x19, 0x01, 0x00}},
      {0x80, 300, {0x99, 0x01, 0x2C}},
      {0x00, 65535, {0x19, 0xFF, 0xFF}},
      {0x00, 65536, {0x1A, 0x00, 0x01, 0x00, 0x00}},
      {0x60, 4294967295ULL, {0x7A, 0xFF, 0xFF, 0xFF, 0xFF}},
      {0xA0, 4294967296ULL, {0xBB, 0, 0, 0, 1, 0, 0, 0, 0}},
      {0x00, ~0ULL, {0x1B, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
  };
  for (const auto& c : cases) {
    std::vector<std::uint8_t> out;
    append_head(out, c.major, c.argument);
    EXPECT_EQ(out, c.bytes) << c.argument;
  }
}

TEST(WireBytes, FloatsAreEightBytesAndNegativeZeroIsPositive) {
  std::vector<std::uint8_t> out;
  append_f64(out, -0.0);
  EXPECT_EQ(out, (std::vector<std::uint8_t>{0xFB, 0, 0, 0, 0, 0, 0, 0, 0}));
  out.clear();
  append_f64(out, 1.5);
  EXPECT_EQ(out, (std::vector<std::uint8_t>{0xFB, 0x3F, 0xF8, 0, 0, 0, 0, 0, 0}));
}

// Python: sorted(key=lambda s: (len(b := s.encode()), b)).
TEST(WireBytes, KeyOrderIsLengthFirstThenBytewise) {
  EXPECT_TRUE(key_precedes("b", "aa"));
  EXPECT_FALSE(key_precedes("aa", "b"));
  EXPECT_FALSE(key_precedes("ab", "ab"));
  EXPECT_TRUE(key_precedes("a", "b"));
  EXPECT_TRUE(key_precedes("z", "\xc3\xa9"));  // "é" is two bytes
  EXPECT_TRUE(key_precedes("\x7f", "\xc2\x80"));
}

}  // namespace
}  // namespace tavrin::desktop::wire_bytes
