#pragma once

// The core's one writer of canonical CBOR, used by the render wire and by the
// drawing wire's encoders. It appends to a byte vector the caller owns and
// writes only the strict subset both wires' readers accept: every head in its
// shortest form, definite lengths, 64-bit floats, no negative integers, no
// tags, no simple values but false, true and null.
//
// `RenderRecordWriter` writes a record: a map whose unsigned keys ascend
// strictly. Its count is learnt at the end: a one-byte placeholder head is
// written first and patched by `finish` (records of 24 entries or more move
// their entries to make room, so no caller keeps positions into the output
// across a nested record's `finish`).
//
// Nothing here fails: the output grows; a key out of order is a fault of our
// own code and panics. Texts are written unchanged and must be valid UTF-8.
// One output and its record writers belong to one thread for one encoding.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/panic.h"

namespace tavrin::render::wire::cbor {

using Output = std::vector<std::uint8_t>;

inline constexpr std::uint8_t kMajorUnsigned = 0;
inline constexpr std::uint8_t kMajorByteString = 2;
inline constexpr std::uint8_t kMajorText = 3;
inline constexpr std::uint8_t kMajorArray = 4;
inline constexpr std::uint8_t kMajorMap = 5;

// Appends the head of the 4- or 8-byte form; `initial` holds the major type.
void write_wide_head(Output& out, std::uint8_t initial, std::uint64_t argument);

// Appends the head of major type `major` (0..7) with `argument` in its
// shortest form: below 24 in the initial byte, else 1, 2, 4 or 8 big-endian
// bytes after it. Inline, byte by byte: the heads of a batch are most of its
// bytes, and a vector's push_back inlines to a store and one comparison.
inline void write_head(Output& out, std::uint8_t major, std::uint64_t argument) {
  TAVRIN_CHECK(major <= 7);
  const auto initial = static_cast<std::uint8_t>(major << 5);
  if (argument < 24) {
    out.push_back(static_cast<std::uint8_t>(initial | argument));
  } else if (argument <= 0xFF) {
    out.push_back(static_cast<std::uint8_t>(initial | 24));
    out.push_back(static_cast<std::uint8_t>(argument));
  } else if (argument <= 0xFFFF) {
    out.push_back(static_cast<std::uint8_t>(initial | 25));
    out.push_back(static_cast<std::uint8_t>(argument >> 8));
    out.push_back(static_cast<std::uint8_t>(argument));
  } else {
    write_wide_head(out, initial, argument);
  }
}

inline void write_uint(Output& out, std::uint64_t value) { write_head(out, kMajorUnsigned, value); }

// The caller then writes exactly `count` items.
inline void write_array_head(Output& out, std::uint64_t count) { write_head(out, kMajorArray, count); }

// For maps whose count is known before their entries (prop maps, JSON
// objects); the caller then writes `count` key/value pairs in canonical order.
inline void write_map_head(Output& out, std::uint64_t count) { write_head(out, kMajorMap, count); }

// Writes a text: its byte length, then the bytes unchanged (already UTF-8).
inline void write_text(Output& out, std::string_view text) {
  if (text.size() < 24) {
    // Head and bytes in one step.
    const std::size_t at = out.size();
    out.resize(at + 1 + text.size());
    std::uint8_t* const item = out.data() + at;
    item[0] = static_cast<std::uint8_t>((kMajorText << 5) | text.size());
    if (!text.empty()) std::memcpy(item + 1, text.data(), text.size());
    return;
  }
  write_head(out, kMajorText, text.size());
  const std::size_t at = out.size();
  out.resize(at + text.size());
  if (!text.empty()) std::memcpy(out.data() + at, text.data(), text.size());
}

void write_bytes(Output& out, std::span<const std::uint8_t> bytes);

// Writes 0xFB and the 8 big-endian bytes of `value + 0.0`, so negative zero
// goes out as positive zero. Always the 8-byte form.
inline void write_f64(Output& out, double value) {
  // Adding positive zero turns -0.0 into +0.0 and leaves every other value.
  const std::uint64_t bits = __builtin_bswap64(std::bit_cast<std::uint64_t>(value + 0.0));
  // One resize and two stores rather than nine push_backs, each of which
  // reloads the vector's ends (a byte store could alias the vector).
  const std::size_t at = out.size();
  out.resize(at + 9);
  std::uint8_t* const item = out.data() + at;
  item[0] = 0xFB;
  std::memcpy(item + 1, &bits, 8);
}

inline void write_bool(Output& out, bool flag) { out.push_back(flag ? 0xF5 : 0xF4); }

inline void write_null(Output& out) { out.push_back(0xF6); }

// The canonical order of text keys, which is the order of their encoded
// bytes: a shorter key first, keys of equal length bytewise (unsigned).
[[nodiscard]] inline bool canonical_key_less(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;  // std::char_traits<char> compares as unsigned char
}

// One record (a map with unsigned keys written in strictly ascending order)
// being written on an output. Records nest: a nested record gets a writer of
// its own on the same output and is finished before the parent's next key.
class RenderRecordWriter {
 public:
  // Appends the placeholder head 0xA0 and remembers where it is.
  [[nodiscard]] static RenderRecordWriter begin(Output& out) {
    const std::size_t position = out.size();
    out.push_back(0xA0);
    return RenderRecordWriter(out, position);
  }

  // Writes the next key and gives the output back for its value, exactly one
  // item. A key not above the previous one panics.
  Output& key(std::uint64_t key) {
    TAVRIN_CHECK(!finished_);
    if (count_ > 0 && key <= last_key_) key_out_of_order();
    last_key_ = key;
    ++count_;
    write_uint(*output_, key);
    return *output_;
  }

  // Writes the key and value when the value is present; nothing otherwise.
  void optional_f64(std::uint64_t key, std::optional<double> value);
  void optional_text(std::uint64_t key, std::optional<std::string_view> value);

  // Writes `key` with a nested record filled by `fill(nested_writer)`. When
  // the nested record ends with no entry, neither the key nor an empty map
  // stays, and this record's count and last key are as before.
  template <class Fill>
  void optional_record(std::uint64_t key, Fill&& fill) {
    const std::size_t mark = output_->size();
    const std::uint64_t last_key = last_key_;
    const std::uint64_t count = count_;
    this->key(key);
    RenderRecordWriter nested = begin(*output_);
    std::forward<Fill>(fill)(nested);
    TAVRIN_CHECK(!nested.finished_);
    if (nested.count_ == 0) {
      output_->resize(mark);
      last_key_ = last_key;
      count_ = count;
    } else {
      nested.finish();
    }
  }

  // Patches the placeholder with the head of the real count. The writer is
  // not used afterwards.
  void finish() {
    TAVRIN_CHECK(!finished_);
    finished_ = true;
    Output& out = *output_;
    TAVRIN_CHECK(head_position_ < out.size() && out[head_position_] == 0xA0);
    if (count_ < 24) {
      out[head_position_] = static_cast<std::uint8_t>(0xA0 + count_);
      return;
    }
    move_entries_for_head();
  }

  [[nodiscard]] std::uint64_t count() const { return count_; }
  [[nodiscard]] Output& output() const { return *output_; }

 private:
  RenderRecordWriter(Output& out, std::size_t head_position) : output_(&out), head_position_(head_position) {}

  [[noreturn]] static void key_out_of_order();
  // Makes room for a head of 24 entries or more at the placeholder.
  void move_entries_for_head();

  // The last key written; meaningful once `count_` is above zero.
  std::uint64_t last_key_ = 0;
  Output* output_;
  std::size_t head_position_;
  std::uint64_t count_ = 0;
  bool finished_ = false;
};

}  // namespace tavrin::render::wire::cbor
