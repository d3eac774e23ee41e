#pragma once

// The strict head reading that the desktop's two wire readers share: a cursor
// over borrowed bytes that admits only the canonical CBOR subset both wires
// use (unsigned integers, texts, arrays, maps, false, true, null, binary64
// floats, and byte strings where the wire has them), heads in their shortest
// form, definite lengths and well-formed UTF-8.
//
// The faults are the wire's own: `Faults` supplies them and says whether byte
// strings are admitted:
//   static constexpr bool kByteStrings;
//   static <exception> truncated(std::int32_t offset);
//   static <exception> malformed(std::int32_t offset, std::string expected);
// Offsets are signed 32-bit; a value cut short reports where its missing bytes
// begin (after the initial byte for arguments and floats, the content start
// for texts, the end of the input for a missing head).
//
// The member definitions live in cbor_cursor_impl.h, which only the readers'
// own sources include (each instantiates the cursor for its faults once).

#include <cstdint>
#include <span>
#include <string>

namespace tavrin::desktop::wire_bytes {

enum class WireForm : std::uint8_t { Unsigned, Bytes, Text, Array, Map, Bool, Null, Float };

struct WireHead {
  WireForm form;
  std::uint64_t argument;  // the length, the integer, 20/21/22, or a float's bits
};

template <class Faults>
class CborCursor {
 public:
  explicit CborCursor(std::span<const std::uint8_t> bytes);

  std::int32_t position() const { return position_; }
  std::int32_t remaining() const { return size_ - position_; }

  // The form of the next value, without moving; refuses what the wire lacks.
  WireForm peek_form();
  WireHead read_head();
  std::uint64_t read_head_of(WireForm form, const char* sentence);
  std::string read_text();
  std::span<const std::uint8_t> read_bytes();
  bool read_bool();
  double read_float();
  bool try_read_null();

  // Skips one value, iteratively: `enter()` runs for every array and map met
  // (it throws at the nesting limit) and `leave()` when one is done.
  template <class Enter, class Leave>
  void skip(Enter&& enter, Leave&& leave);

 protected:
  std::span<const std::uint8_t> take(std::uint64_t length, std::int32_t fault_offset);

  const std::uint8_t* bytes_;
  std::int32_t size_ = 0;
  std::int32_t position_ = 0;
};

}  // namespace tavrin::desktop::wire_bytes
