#include "core/interpreter/src/render/wire/node_items.h"

#include <gtest/gtest.h>

namespace tavrin::render::wire::cbor {
namespace {

std::string hex(const Output& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (const std::uint8_t b : bytes) {
    text.push_back(kDigits[b >> 4]);
    text.push_back(kDigits[b & 15]);
  }
  return text;
}

TEST(RenderWireNodeItems, EveryKindInOrder) {
  const auto payload = [](std::uint64_t marker) { return [marker](Output& out) { write_uint(out, marker); }; };
  const std::vector<NodeItem> items{node_item::NumberA{1.5},         node_item::Curve{payload(0x11)},
                                    node_item::NumberB{-0.0},        node_item::Composite{payload(0x13)},
                                    node_item::Byte{200},            node_item::LargeRecord{payload(0x16)},
                                    node_item::Record{payload(0x17)}};
  Output out;
  write_node_items(out, items);
  EXPECT_EQ(hex(out),
            "87"
            "8200fb3ff8000000000000"
            "820111"
            "8202fb0000000000000000"  // negative zero goes out as positive zero
            "820313"
            "820518c8"
            "820616"
            "820717");
  Output empty;
  write_node_items(empty, {});
  EXPECT_EQ(hex(empty), "80");
}

TEST(RenderWireNodeItems, NumberCodesAndPropCodes) {
  Output out;
  write_number_code(out, 2.0, 300);
  EXPECT_EQ(hex(out), "82fb4000000000000000" "19012c");
  struct Case {
    std::uint8_t code_case;
    std::uint64_t number;
    std::string bytes;
  };
  for (const Case& c : std::vector<Case>{{0, 5, "8100"}, {1, 5, "8101"}, {2, 24, "82021818"}, {3, 5, "8103"},
                                         {9, 5, "8100"}}) {
    Output code;
    write_prop_code(code, c.code_case, c.number);
    EXPECT_EQ(hex(code), c.bytes) << int(c.code_case);
  }
}

}  // namespace
}  // namespace tavrin::render::wire::cbor
