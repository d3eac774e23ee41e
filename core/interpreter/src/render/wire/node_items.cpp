#include "core/interpreter/src/render/wire/node_items.h"

#include <type_traits>

namespace tavrin::render::wire::cbor {

namespace {

void write_payload(Output& out, const PayloadWriter& write) {
  // An item without its writer is a fault of the planning that made it.
  TAVRIN_CHECK(static_cast<bool>(write));
  write(out);
}

}  // namespace

void write_node_items(Output& out, const std::vector<NodeItem>& items) {
  write_array_head(out, items.size());
  for (const NodeItem& item : items) {
    write_array_head(out, 2);
    std::visit(
        [&out](const auto& it) {
          using T = std::decay_t<decltype(it)>;
          if constexpr (std::is_same_v<T, node_item::NumberA>) {
            write_uint(out, 0);
            write_f64(out, it.value);
          } else if constexpr (std::is_same_v<T, node_item::Curve>) {
            write_uint(out, 1);
            write_payload(out, it.write);
          } else if constexpr (std::is_same_v<T, node_item::NumberB>) {
            write_uint(out, 2);
            write_f64(out, it.value);
          } else if constexpr (std::is_same_v<T, node_item::Composite>) {
            write_uint(out, 3);
            write_payload(out, it.write);
          } else if constexpr (std::is_same_v<T, node_item::Byte>) {
            write_uint(out, 5);
            write_uint(out, it.value);
          } else if constexpr (std::is_same_v<T, node_item::LargeRecord>) {
            write_uint(out, 6);
            write_payload(out, it.write);
          } else {
            static_assert(std::is_same_v<T, node_item::Record>);
            write_uint(out, 7);
            write_payload(out, it.write);
          }
        },
        item);
  }
}

void write_number_code(Output& out, double number, std::uint64_t code) {
  write_array_head(out, 2);
  write_f64(out, number);
  write_uint(out, code);
}

void write_prop_code(Output& out, std::uint8_t code_case, std::uint64_t number) {
  switch (code_case) {
    case 1:
    case 3:
      write_array_head(out, 1);
      write_uint(out, code_case);
      return;
    case 2:
      write_array_head(out, 2);
      write_uint(out, 2);
      write_uint(out, number);
      return;
    default:
      write_array_head(out, 1);
      write_uint(out, 0);
      return;
  }
}

}  // namespace tavrin::render::wire::cbor
