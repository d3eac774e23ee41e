#pragma once

// The member definitions of `CborCursor`; included by the readers' sources
// only, each of which instantiates the cursor for its own faults.

#include <bit>
#include <climits>
#include <vector>

#include "desktop/WireBytes/cbor_cursor.h"
#include "desktop/WireBytes/wire_bytes.h"

namespace tavrin::desktop::wire_bytes {

template <class Faults>
CborCursor<Faults>::CborCursor(std::span<const std::uint8_t> bytes) : bytes_(bytes.data()) {
  // Offsets are signed 32-bit; nothing that long can be read whole.
  if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) throw Faults::truncated(INT32_MAX);
  size_ = static_cast<std::int32_t>(bytes.size());
}

template <class Faults>
WireForm CborCursor<Faults>::peek_form() {
  const std::int32_t p = position_;
  if (p >= size_) throw Faults::truncated(p);
  const std::uint8_t initial = bytes_[p];
  const std::uint8_t low = initial & 0x1F;
  switch (initial >> 5) {
    case 0: return WireForm::Unsigned;
    case 2:
      if constexpr (Faults::kByteStrings) return WireForm::Bytes;
      throw Faults::malformed(p, "a value of the format");
    case 3: return WireForm::Text;
    case 4: return WireForm::Array;
    case 5: return WireForm::Map;
    case 7:
      if (low == 20 || low == 21) return WireForm::Bool;
      if (low == 22) return WireForm::Null;
      if (low == 27) return WireForm::Float;
      throw Faults::malformed(p, "false, true, null or a 64-bit float");
    default: throw Faults::malformed(p, "a value of the format");
  }
}

template <class Faults>
WireHead CborCursor<Faults>::read_head() {
  const std::int32_t p = position_;
  const WireForm form = peek_form();
  const std::uint8_t low = bytes_[p] & 0x1F;
  position_ = p + 1;
  if (form == WireForm::Bool || form == WireForm::Null) return {form, low};
  if (form == WireForm::Float) {
    if (size_ - position_ < 8) throw Faults::truncated(position_);
    std::uint64_t bits = 0;
    for (int k = 0; k < 8; ++k) bits = (bits << 8) | bytes_[position_ + k];
    position_ += 8;
    return {form, bits};
  }
  if (low < 24) return {form, low};
  if (low > 27) throw Faults::malformed(p, "a definite length or an integer");
  const int extra = 1 << (low - 24);
  if (size_ - position_ < extra) throw Faults::truncated(position_);
  std::uint64_t argument = 0;
  for (int k = 0; k < extra; ++k) argument = (argument << 8) | bytes_[position_ + k];
  position_ += extra;
  static constexpr std::uint64_t kFloor[] = {24, 256, 65536, 4294967296ULL};
  if (argument < kFloor[low - 24]) throw Faults::malformed(p, "the shortest form of an integer or a length");
  return {form, argument};
}

template <class Faults>
std::uint64_t CborCursor<Faults>::read_head_of(WireForm form, const char* sentence) {
  const std::int32_t p = position_;
  const WireHead head = read_head();
  if (head.form != form) throw Faults::malformed(p, sentence);
  return head.argument;
}

template <class Faults>
std::span<const std::uint8_t> CborCursor<Faults>::take(std::uint64_t length, std::int32_t fault_offset) {
  if (length > static_cast<std::uint64_t>(size_ - position_)) throw Faults::truncated(fault_offset);
  std::span<const std::uint8_t> out(bytes_ + position_, static_cast<std::size_t>(length));
  position_ += static_cast<std::int32_t>(length);
  return out;
}

template <class Faults>
std::string CborCursor<Faults>::read_text() {
  const std::uint64_t length = read_head_of(WireForm::Text, "text");
  const std::int32_t content = position_;
  const auto span = take(length, content);
  if (!is_utf8(span)) throw Faults::malformed(content, "UTF-8 text");
  return std::string(reinterpret_cast<const char*>(span.data()), span.size());
}

template <class Faults>
std::span<const std::uint8_t> CborCursor<Faults>::read_bytes() {
  const std::uint64_t length = read_head_of(WireForm::Bytes, "a byte string");
  return take(length, position_);
}

template <class Faults>
bool CborCursor<Faults>::read_bool() {
  return read_head_of(WireForm::Bool, "a boolean") == 21;
}

template <class Faults>
double CborCursor<Faults>::read_float() {
  return std::bit_cast<double>(read_head_of(WireForm::Float, "a 64-bit float"));
}

template <class Faults>
bool CborCursor<Faults>::try_read_null() {
  if (position_ < size_ && bytes_[position_] == 0xF6) {
    ++position_;
    return true;
  }
  return false;
}

// A stack of the values each open container still owes, so a deep value never
// deepens the call stack (the caller's nesting limit bounds the stack).
template <class Faults>
template <class Enter, class Leave>
void CborCursor<Faults>::skip(Enter&& enter, Leave&& leave) {
  std::vector<std::uint64_t> owed;
  std::uint64_t pending = 1;
  for (;;) {
    while (pending == 0) {
      if (owed.empty()) return;
      pending = owed.back();
      owed.pop_back();
      leave();
    }
    --pending;
    const WireHead head = read_head();
    switch (head.form) {
      case WireForm::Array:
      case WireForm::Map: {
        enter();
        const bool is_map = head.form == WireForm::Map;
        if (is_map && head.argument > UINT64_MAX / 2) throw Faults::truncated(position_);
        owed.push_back(pending);
        pending = is_map ? head.argument * 2 : head.argument;
        break;
      }
      case WireForm::Text: {
        const std::int32_t content = position_;
        const auto span = take(head.argument, content);
        if (!is_utf8(span)) throw Faults::malformed(content, "UTF-8 text");
        break;
      }
      case WireForm::Bytes: take(head.argument, position_); break;
      default: break;
    }
  }
}

}  // namespace tavrin::desktop::wire_bytes
