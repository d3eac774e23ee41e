#pragma once

// Three encoders of the render wire that live beside the screen-data code:
// the item list under key 9 of a node record, the [float64, code] pair of
// several record writers, and the code payload of one prop value. They
// append canonical CBOR to the render-wire writer's buffer. Kind 4 of the
// item list is not produced.
//
// Owner: the kernel's thread (one buffer, one encoding).

#include <cstdint>
#include <functional>
#include <variant>
#include <vector>

#include "core/base/cbor_writer.h"

namespace tavrin::render::wire::cbor {

// Writes the payload of an item whose record belongs to the render-wire
// writer (a motion curve, a three-field, many-field or further record).
using PayloadWriter = std::function<void(Output&)>;

namespace node_item {
struct NumberA {
  double value = 0;
};
struct Curve {
  PayloadWriter write;
};
struct NumberB {
  double value = 0;
};
struct Composite {
  PayloadWriter write;
};
struct Byte {
  std::uint8_t value = 0;
};
struct LargeRecord {
  PayloadWriter write;
};
struct Record {
  PayloadWriter write;
};
}  // namespace node_item
using NodeItem = std::variant<node_item::NumberA, node_item::Curve, node_item::NumberB, node_item::Composite,
                              node_item::Byte, node_item::LargeRecord, node_item::Record>;

// An array of [kind, payload] pairs, in order: number A 0, curve 1, number
// B 2, composite 3, byte 5, large record 6, record 7.
void write_node_items(Output& out, const std::vector<NodeItem>& items);

// [float64, unsigned code].
void write_number_code(Output& out, double number, std::uint64_t code);

// Case 1 gives [1], case 2 [2, number], case 3 [3], any other case [0].
void write_prop_code(Output& out, std::uint8_t code_case, std::uint64_t number);

}  // namespace tavrin::render::wire::cbor
