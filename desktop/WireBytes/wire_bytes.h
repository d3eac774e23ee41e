#pragma once

// Byte-level helpers of the desktop's wires: strict UTF-8 validation, the
// shortest-form CBOR head writer and the order of encoded text keys (shorter
// first, equal lengths bytewise). Pure functions, any thread.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::desktop::wire_bytes {

// True when the bytes are well-formed UTF-8: no stray continuation bytes, no
// overlong forms, no encoded surrogates, nothing above U+10FFFF and no
// sequence cut at the end.
bool is_utf8(std::span<const std::uint8_t> bytes);
inline bool is_utf8(std::string_view text) {
  return is_utf8(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// Appends one CBOR head in its shortest form; `major` is already shifted into
// the top three bits (0x00, 0x40, 0x60, 0x80, 0xA0).
void append_head(std::vector<std::uint8_t>& out, std::uint8_t major, std::uint64_t argument);
// Appends 0xFB and the big-endian bits of value + 0.0 (so -0.0 becomes +0.0).
void append_f64(std::vector<std::uint8_t>& out, double value);
// Writes the head into `at` (9 bytes of room) and returns its length.
std::size_t put_head(std::uint8_t* at, std::uint8_t major, std::uint64_t argument);
std::size_t head_size(std::uint64_t argument);

// The order of encoded text keys: a shorter byte string first, equal lengths
// compared bytewise as unsigned. Equal keys do not precede each other.
bool key_precedes(std::string_view a, std::string_view b);

}  // namespace tavrin::desktop::wire_bytes
