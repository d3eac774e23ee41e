#include "desktop/RenderWire/render_wire_reader.h"

#include <gtest/gtest.h>

#include "desktop/RenderWire/render_decoders.h"
#include "desktop/RenderWire/render_test_support.h"
#include "desktop/WireBytes/testing/cbor_builder.h"
#include "desktop/WireBytes/testing/hex.h"

namespace tavrin::desktop::render_wire {
namespace {

using testing::C;
using testing::hex;

std::optional<RenderWireFault> decode_fault(const std::vector<std::uint8_t>& bytes) {
  auto got = RenderWireDecoder::decode(bytes);
  if (got) return std::nullopt;
  return got.error();
}

TEST(RenderWireDecoder, Envelopes) {
  struct Case {
    const char* bytes;
    std::optional<RenderWireFault> fault;
  };
  const Case cases[] = {
      {"83 18 1C 00 A0", std::nullopt},
      {"83 18 1C 03 A1 03 00", std::nullopt},
      {"83 18 1C 02 A0", malformed(4, "a window change with its layout, modal content size, surface colour, "
                                       "presentation colours, capture exclusion and app switcher cover")},
      {"83 1C 00 A0", malformed(1, "a definite length or an integer")},
      {"83 19 00 1C 00 A0", malformed(1, "the shortest form of an integer or a length")},
      {"83 18 1B 00 A0", UnsupportedVersion{27}},
      {"81 18 1B", UnsupportedVersion{27}},
      {"81 18 1C", malformed(0, "an envelope of version, kind and body")},
      {"80", malformed(0, "an envelope that starts with the format version")},
      {"83 18 1C 01 A0", UnknownKind{1}},
      {"83 18 1C 04 A0", UnknownKind{4}},
      {"83 18 1C 00 A0 00", TrailingBytes{5}},
      {"83 18 1C 03 A0", malformed(4, "a whole tree with its content visibility")},
      {"", Truncated{0}},
      // A byte string anywhere, even under a skipped key, is no part of the wire.
      {"83 18 1C 00 A1 09 41 00", malformed(6, "a value of the format")},
      {"83 18 1C 00 A1 09 20", malformed(6, "a value of the format")},
      {"83 18 1C 00 A1 09 C0", malformed(6, "a value of the format")},
      {"83 18 1C 00 A1 09 F9 00 00", malformed(6, "false, true, null or a 64-bit float")},
      {"83 18 1C 00 A1 09 FA 00 00 00 00", malformed(6, "false, true, null or a 64-bit float")},
      {"83 18 1C 00 A1 09 F7", malformed(6, "false, true, null or a 64-bit float")},
      {"83 18 1C 00 A2 09 F6 09 F6", malformed(7, "record keys in ascending order")},
      {"83 18 1C 00 A2 09 F6 08 F6", malformed(7, "record keys in ascending order")},
      {"83 18 1C 00 A1 09 63 61 62", Truncated{7}},
      {"83 18 1C 00 A1 09 62 C3 28", malformed(7, "UTF-8 text")},
      {"83 18 1C 00 A1 09 9B 00 00 00 01 00 00 00 00 00", Truncated{16}},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_fault(hex(c.bytes)), c.fault) << c.bytes;
}

TEST(RenderWireReader, NestingOfSkippedValuesAndNodes) {
  auto nested_skip = [](int n) {
    std::vector<std::uint8_t> bytes = hex("83 18 1C 00 A1 09");
    bytes.insert(bytes.end(), n, 0x81);
    bytes.push_back(0x00);
    return bytes;
  };
  EXPECT_EQ(decode_fault(nested_skip(128)), std::nullopt);
  EXPECT_EQ(decode_fault(nested_skip(129)), malformed(6 + 129, "nesting within the limit of the format"));

  // n nodes, each the only child of the one before.
  auto nested_nodes = [](int n) {
    C node = C::map({{0, C::u(static_cast<std::uint64_t>(n))}, {1, C::t("stack")}});
    for (int i = n - 1; i >= 1; --i) {
      node = C::map({{0, C::u(static_cast<std::uint64_t>(i))},
                     {1, C::t("stack")},
                     {12, C::arr({C::arr({C::u(0), node})})}});
    }
    return C::arr({C::u(28), C::u(3), C::map({{0, C::arr({C::arr({C::u(0), node})})}, {3, C::u(0)}})}).bytes();
  };
  EXPECT_EQ(decode_fault(nested_nodes(128)), std::nullopt);
  auto deep = decode_fault(nested_nodes(129));
  ASSERT_TRUE(deep);
  ASSERT_TRUE(std::holds_alternative<Malformed>(*deep));
  EXPECT_EQ(std::get<Malformed>(*deep).expected, "nesting within the limit of the format");
}

TEST(RenderWireReader, NamesFollowTheOrderOfEncodedBytes) {
  auto names_of = [](const C& c) { return read_whole(c, [](RenderWireReader& r) { return read::names(r); }); };
  using V = std::variant<std::vector<std::string>, RenderWireFault>;
  EXPECT_EQ(names_of(C::arr({C::t("b"), C::t("aa")})), V(std::vector<std::string>{"b", "aa"}));
  EXPECT_EQ(names_of(C::arr({C::t("aa"), C::t("b")})), V(malformed(4, "names in the order of their encoded bytes")));
  EXPECT_EQ(names_of(C::arr({C::t("ab"), C::t("ab")})), V(malformed(4, "names in the order of their encoded bytes")));
}

TEST(RenderWireReader, PositionsSkipSurplusAndRefuseMissing) {
  auto offset_of = [](const C& c) { return read_whole(c, decode::offset); };
  using V = std::variant<RenderOffset, RenderWireFault>;
  EXPECT_EQ(offset_of(C::arr({C::f(1), C::f(2), C::u(7)})), V(RenderOffset{1, 2}));
  EXPECT_EQ(offset_of(C::arr({C::f(1)})), V(malformed(0, "an array that holds every position of its form")));
}

TEST(RenderWireFault, Descriptions) {
  EXPECT_EQ(description(UnsupportedVersion{27}), "unsupported render wire version 27");
  EXPECT_EQ(description(UnknownKind{1}), "unknown render wire kind 1");
  EXPECT_EQ(description(TrailingBytes{5}), "bytes remain after the value at byte 5");
  EXPECT_EQ(description(Truncated{2}), "the byte string ends inside a value: bytes are missing at byte 2");
  EXPECT_EQ(to_string(Malformed{1, "text"}), "Malformed { Offset = 1, Expected = text }");
}

}  // namespace
}  // namespace tavrin::desktop::render_wire
