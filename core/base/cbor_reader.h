#pragma once

// The core's reader of the drawing wire's strict canonical CBOR subset:
// unsigned integers, byte strings, UTF-8 texts, definite arrays and maps,
// false, true, null and 64-bit floats, every head in its shortest form, at
// most 128 nested containers. Anything else is refused; the reader never
// repairs input and never accepts a second encoding of a value.
//
// A fault is a `drawing_wire::Error`: `Truncated` when the bytes end inside a
// value, or `Malformed` with the byte offset (from the first byte of the
// message) and a fixed English phrase of what was expected there. The
// envelope reader adds `UnsupportedVersion`, `UnknownKind` and
// `TrailingBytes`. Display texts are part of the boundary's fault records.
//
// A `Reader` lives for one decode on one thread and borrows its bytes; texts
// come back as views into them. After a fault the reader is not used again.
//
// Besides the value readers this header holds the reading patterns every
// message decoder is built from: places of a body or case array (`Places`),
// records (`read_record`), lists (`read_list`), enumerations (`read_enum`),
// unions (`read_union`), sets of cases (`read_case_set`) and JSON values
// (`read_json_value`).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "core/base/expected.h"

namespace tavrin::drawing_wire {

// The bytes end inside a value (a head's argument, a payload, a float, an
// item of a container).
struct Truncated {
  friend bool operator==(const Truncated&, const Truncated&) = default;
};

// A rule of the subset is broken at `offset`. `expected` is a constant phrase
// with static storage (the constants of `cbor::phrase` or a record's own).
struct Malformed {
  std::uint64_t offset = 0;
  std::string_view expected;

  friend bool operator==(const Malformed&, const Malformed&) = default;
};

struct UnsupportedVersion {
  std::uint64_t version = 0;
  friend bool operator==(const UnsupportedVersion&, const UnsupportedVersion&) = default;
};

struct UnknownKind {
  std::uint64_t kind = 0;
  friend bool operator==(const UnknownKind&, const UnknownKind&) = default;
};

// Bytes follow the complete value; `offset` is where the value ended.
struct TrailingBytes {
  std::uint64_t offset = 0;
  friend bool operator==(const TrailingBytes&, const TrailingBytes&) = default;
};

// The fault of a decode: a closed union of the five cases above.
class Error {
 public:
  using Case = std::variant<Truncated, Malformed, UnsupportedVersion, UnknownKind, TrailingBytes>;

  // Implicit, so that a case converts to the error where a result is built.
  Error(Truncated c) : case_(c) {}
  Error(Malformed c) : case_(c) {}
  Error(UnsupportedVersion c) : case_(c) {}
  Error(UnknownKind c) : case_(c) {}
  Error(TrailingBytes c) : case_(c) {}

  [[nodiscard]] const Case& which() const { return case_; }

  template <class C>
  [[nodiscard]] bool is() const {
    return std::holds_alternative<C>(case_);
  }

  // The case's display text, e.g. "expected a boolean at byte 7".
  [[nodiscard]] std::string display_text() const;

  friend bool operator==(const Error&, const Error&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Error& error);

 private:
  Case case_;
};

template <class T>
using Result = Expected<T, Error>;

// Builds the failure side of a `Result`.
[[nodiscard]] inline tl::unexpected<Error> malformed(std::uint64_t offset, std::string_view expected) {
  return tl::unexpected<Error>(Malformed{offset, expected});
}
[[nodiscard]] inline tl::unexpected<Error> truncated() { return tl::unexpected<Error>(Truncated{}); }

}  // namespace tavrin::drawing_wire

namespace tavrin::drawing_wire::cbor {

using drawing_wire::Error;
using drawing_wire::Result;

// The expected phrases of the reader and its value readers.
namespace phrase {
inline constexpr std::string_view kShortestForm = "the shortest form of an integer or a length";
inline constexpr std::string_view kDefiniteLength = "a definite length or an integer";
inline constexpr std::string_view kSimpleValue = "false, true, null or a 64-bit float";
inline constexpr std::string_view kValueOfFormat = "a value of the format";
inline constexpr std::string_view kNesting = "nesting within the limit of the format";
inline constexpr std::string_view kEveryPlace = "an array that holds every place of its form";
inline constexpr std::string_view kUnsigned = "an unsigned integer";
inline constexpr std::string_view kU32 = "an unsigned integer of 32 bits";
inline constexpr std::string_view kU16 = "an unsigned integer of 16 bits";
inline constexpr std::string_view kU8 = "an unsigned integer of 8 bits";
inline constexpr std::string_view kU8FromOne = "an unsigned integer from 1 to 255";
inline constexpr std::string_view kPointer = "the value of a pointer, which is not zero";
inline constexpr std::string_view kBoolean = "a boolean";
inline constexpr std::string_view kF64 = "a 64-bit float";
inline constexpr std::string_view kFinite = "a finite number";
inline constexpr std::string_view kLength = "a length: a number that is finite and not negative";
inline constexpr std::string_view kF32 = "a finite number that a 32-bit float holds exactly";
inline constexpr std::string_view kWholeNumber = "a float that holds a whole number below 2^53 in absolute value";
inline constexpr std::string_view kI32 = "a signed integer of 32 bits";
inline constexpr std::string_view kPixelExtent = "an extent of at least one pixel";
inline constexpr std::string_view kText = "text";
inline constexpr std::string_view kUtf8 = "UTF-8 text";
inline constexpr std::string_view kFontFamily = "the name of a font family";
inline constexpr std::string_view kFontWeight = "a font weight from 1 to 999";
inline constexpr std::string_view kByteString = "a byte string";
inline constexpr std::string_view kDisplayArrangement =
    "a display arrangement: a byte string of 1 to 1024 bytes";
inline constexpr std::string_view kArray = "an array";
inline constexpr std::string_view kMap = "a map";
inline constexpr std::string_view kJsonValue = "a JSON value";
inline constexpr std::string_view kJsonKeyOrder = "map keys in the order of their encoded bytes";
inline constexpr std::string_view kRecordKeyOrder = "record keys in ascending order";
inline constexpr std::string_view kSetOrder = "a set in ascending case number order";
}  // namespace phrase

// Arrays and maps nest at most this deep, envelope included.
inline constexpr std::uint64_t kMaxDepth = 128;

// A count read from the wire reserves at most this many items ahead.
inline constexpr std::uint64_t kMaxReserve = 1024;

// True when `bytes` is well-formed UTF-8: no overlong forms, no surrogates,
// nothing above U+10FFFF, no cut sequence.
[[nodiscard]] bool is_well_formed_utf8(std::span<const std::uint8_t> bytes);
[[nodiscard]] inline bool is_well_formed_utf8(std::string_view text) {
  return is_well_formed_utf8(
      std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

enum class HeadKind : std::uint8_t {
  unsigned_integer,
  byte_string,
  text,
  array,
  map,
  boolean,
  null,
  float64,
};

// One initial byte and its argument. `argument` is the integer, the length,
// the count, the flag (0 or 1) or the float's bits, by kind.
struct Head {
  HeadKind kind = HeadKind::null;
  std::uint64_t offset = 0;
  std::uint64_t argument = 0;

  [[nodiscard]] double as_f64() const;
  [[nodiscard]] bool as_bool() const { return argument != 0; }
};

// An entered array or map: where its head was and how many items (arrays) or
// pairs (maps) it holds.
struct Container {
  std::uint64_t head_offset = 0;
  std::uint64_t count = 0;
};

class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes)
      : begin_(bytes.data()), pos_(bytes.data()), end_(bytes.data() + bytes.size()) {}
  explicit Reader(std::string_view bytes)
      : Reader(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())) {}

  // Offset of the next unread byte, from the first byte of the input.
  [[nodiscard]] std::uint64_t offset() const { return static_cast<std::uint64_t>(pos_ - begin_); }
  [[nodiscard]] std::uint64_t remaining() const { return static_cast<std::uint64_t>(end_ - pos_); }
  [[nodiscard]] std::uint64_t total() const { return static_cast<std::uint64_t>(end_ - begin_); }
  [[nodiscard]] std::uint64_t depth() const { return depth_; }
  [[nodiscard]] bool at_end() const { return pos_ == end_; }

  // The next byte without consuming it, if one remains.
  [[nodiscard]] std::optional<std::uint8_t> peek() const {
    if (pos_ == end_) return std::nullopt;
    return *pos_;
  }

  // The optional form's look-ahead: consumes a null and answers true when the
  // next byte is 0xF6; otherwise consumes nothing.
  [[nodiscard]] bool take_null() {
    if (pos_ != end_ && *pos_ == 0xF6) {
      ++pos_;
      return true;
    }
    return false;
  }

  [[nodiscard]] Result<Head> read_head();

  // Consumes one complete value with every check reading it would make.
  [[nodiscard]] Result<void> skip_value();

  // Containers. `enter_array` and `enter_map` read the head (refusing another
  // kind with "an array" / "a map") and enter it; `enter` enters a container
  // whose head the caller read. Every entered container is left with `leave`.
  [[nodiscard]] Result<Container> enter_array();
  [[nodiscard]] Result<Container> enter_map();
  [[nodiscard]] Result<void> enter();
  void leave();

  // Value readers (plain form). See `Places` for the place form and
  // `optional` for the optional form.
  [[nodiscard]] Result<std::uint64_t> read_unsigned();
  [[nodiscard]] Result<std::uint32_t> read_u32();
  [[nodiscard]] Result<std::uint16_t> read_u16();
  [[nodiscard]] Result<std::uint8_t> read_u8();
  [[nodiscard]] Result<std::uint8_t> read_u8_from_one();
  [[nodiscard]] Result<std::uint64_t> read_pointer();
  // An unsigned 0 or 1 read as a flag; a larger value fails with `expected`.
  [[nodiscard]] Result<bool> read_flag(std::string_view expected);
  [[nodiscard]] Result<bool> read_bool();
  [[nodiscard]] Result<double> read_f64();
  [[nodiscard]] Result<double> read_finite();
  [[nodiscard]] Result<double> read_length();
  [[nodiscard]] Result<float> read_f32();
  [[nodiscard]] Result<std::int32_t> read_i32();
  [[nodiscard]] Result<std::int32_t> read_pixel_extent();
  [[nodiscard]] Result<std::string_view> read_text();
  [[nodiscard]] Result<std::string> read_font_family();
  [[nodiscard]] Result<std::uint16_t> read_font_weight();
  [[nodiscard]] Result<std::span<const std::uint8_t>> read_bytes_view();
  [[nodiscard]] Result<std::vector<std::uint8_t>> read_bytes();
  [[nodiscard]] Result<std::vector<std::uint8_t>> read_display_arrangement();
  [[nodiscard]] Result<std::vector<std::string>> read_text_list();

  // The payload of a text whose head was just read, checked as `read_text`
  // checks it.
  [[nodiscard]] Result<std::string_view> read_text_after(const Head& head);

  // Reads a head that must be of `kind`, else fails with `expected` at its
  // offset. The building block of readers of the Parts' own types.
  [[nodiscard]] Result<Head> read_head_of(HeadKind kind, std::string_view expected);

 private:
  std::string_view decode_head(Head& out, bool& cut);

  const std::uint8_t* begin_;
  const std::uint8_t* pos_;
  const std::uint8_t* end_;
  std::uint64_t depth_ = 0;
};

// The value type a reader callable yields: `Result<T>` → `T`.
template <class F, class... Args>
using ReadValue = typename std::invoke_result_t<F, Args...>::value_type;

// Optional form of a value reader: null means absent.
//   TAVRIN_TRY_ASSIGN(auto suffix, optional(r, &Reader::read_text));
template <class F>
[[nodiscard]] Result<std::optional<ReadValue<F, Reader&>>> optional(Reader& reader, F&& read) {
  if (reader.take_null()) return std::optional<ReadValue<F, Reader&>>();
  TAVRIN_TRY_ASSIGN(auto value, std::invoke(read, reader));
  return std::optional<ReadValue<F, Reader&>>(std::move(value));
}

// The places of a message body or of a case array still unread. Every place
// reader takes one place; when none is left it fails with "an array that
// holds every place of its form" at the offset of the array's head.
class Places {
 public:
  Places(std::uint64_t head_offset, std::uint64_t left) : head_offset_(head_offset), left_(left) {}

  [[nodiscard]] std::uint64_t head_offset() const { return head_offset_; }
  [[nodiscard]] std::uint64_t left() const { return left_; }

  [[nodiscard]] Result<void> take() {
    if (left_ == 0) return malformed(head_offset_, phrase::kEveryPlace);
    --left_;
    return {};
  }

  // Place form of a value reader:
  //   TAVRIN_TRY_ASSIGN(auto width, places.read(r, &Reader::read_length));
  template <class F>
  [[nodiscard]] Result<ReadValue<F, Reader&>> read(Reader& reader, F&& read) {
    TAVRIN_TRY(take());
    return std::invoke(read, reader);
  }

  // Place form of the optional form.
  template <class F>
  [[nodiscard]] Result<std::optional<ReadValue<F, Reader&>>> read_optional(Reader& reader, F&& read) {
    TAVRIN_TRY(take());
    return optional(reader, std::forward<F>(read));
  }

  // Skips every place left, in order; a newer writer may append places.
  [[nodiscard]] Result<void> skip_rest(Reader& reader) {
    for (; left_ > 0; --left_) TAVRIN_TRY(reader.skip_value());
    return {};
  }

 private:
  std::uint64_t head_offset_;
  std::uint64_t left_;
};

// What a record's key handler did with a key's value.
enum class KeyRead : std::uint8_t { read, unknown };

// The outcome of `read_record`: where the map's head was and which keys below
// 64 occurred, for the required-key checks after the map.
class RecordKeys {
 public:
  RecordKeys(std::uint64_t head_offset, std::uint64_t seen) : head_offset_(head_offset), seen_(seen) {}

  [[nodiscard]] std::uint64_t head_offset() const { return head_offset_; }
  [[nodiscard]] bool has(std::uint64_t key) const;

  // Fails with `expected` at the map's head when `key` did not occur. Call it
  // for the required keys in ascending order, so that the lowest missing one
  // is reported. `key` must be below 64.
  [[nodiscard]] Result<void> require(std::uint64_t key, std::string_view expected) const;

 private:
  std::uint64_t head_offset_;
  std::uint64_t seen_;
};

// Reads a record: a map whose unsigned keys ascend strictly. For each key,
// `on_key(key)` reads the value with the reader and answers `KeyRead::read`,
// or answers `KeyRead::unknown` without reading and the value is skipped
// (still fully checked).
//   TAVRIN_TRY_ASSIGN(auto keys, read_record(r, [&](std::uint64_t key) -> Result<KeyRead> {
//     switch (key) {
//       case 0: TAVRIN_TRY_ASSIGN(out.family, r.read_font_family()); return KeyRead::read;
//       default: return KeyRead::unknown;
//     }
//   }));
//   TAVRIN_TRY(keys.require(0, "the key FAMILY of `text_typeface`"));
template <class OnKey>
[[nodiscard]] Result<RecordKeys> read_record(Reader& reader, OnKey&& on_key) {
  TAVRIN_TRY_ASSIGN(const Container map, reader.enter_map());
  std::uint64_t seen = 0;
  std::optional<std::uint64_t> previous;
  for (std::uint64_t i = 0; i < map.count; ++i) {
    TAVRIN_TRY_ASSIGN(const Head key, reader.read_head_of(HeadKind::unsigned_integer, phrase::kUnsigned));
    if (previous && key.argument <= *previous) return malformed(key.offset, phrase::kRecordKeyOrder);
    previous = key.argument;
    TAVRIN_TRY_ASSIGN(const KeyRead outcome, on_key(key.argument));
    if (outcome == KeyRead::unknown) TAVRIN_TRY(reader.skip_value());
    if (key.argument < 64) seen |= std::uint64_t{1} << key.argument;
  }
  reader.leave();
  return RecordKeys(map.head_offset, seen);
}

// Reads a list: an array whose items are all read by `read_item(reader)`.
template <class F>
[[nodiscard]] Result<std::vector<ReadValue<F, Reader&>>> read_list(Reader& reader, F&& read_item) {
  TAVRIN_TRY_ASSIGN(const Container array, reader.enter_array());
  std::vector<ReadValue<F, Reader&>> items;
  items.reserve(std::min({array.count, reader.remaining(), kMaxReserve}));
  for (std::uint64_t i = 0; i < array.count; ++i) {
    TAVRIN_TRY_ASSIGN(auto item, std::invoke(read_item, reader));
    items.push_back(std::move(item));
  }
  reader.leave();
  return items;
}

// Maps a case number to an enumeration's case, or to nothing when it is none
// of its cases. `cases_below<E>(n)` serves enumerations numbered 0..n-1.
template <class E>
[[nodiscard]] auto cases_below(std::uint64_t count) {
  return [count](std::uint64_t number) -> std::optional<E> {
    if (number >= count) return std::nullopt;
    return static_cast<E>(number);
  };
}

template <class ToCase>
using CaseOf = typename std::invoke_result_t<ToCase, std::uint64_t>::value_type;

// Reads an enumeration without fields: its case number, refused with
// `expected` at the number's offset when `to_case` knows no such case.
template <class ToCase>
[[nodiscard]] Result<CaseOf<ToCase>> read_enum(Reader& reader, std::string_view expected, ToCase&& to_case) {
  TAVRIN_TRY_ASSIGN(const Head number, reader.read_head_of(HeadKind::unsigned_integer, phrase::kUnsigned));
  auto value = to_case(number.argument);
  if (!value) return malformed(number.offset, expected);
  return *std::move(value);
}

// Reads a set of cases: an array of case numbers in strictly ascending order.
template <class ToCase>
[[nodiscard]] Result<std::vector<CaseOf<ToCase>>> read_case_set(Reader& reader, std::string_view expected,
                                                                ToCase&& to_case) {
  TAVRIN_TRY_ASSIGN(const Container array, reader.enter_array());
  std::vector<CaseOf<ToCase>> cases;
  cases.reserve(std::min({array.count, reader.remaining(), kMaxReserve}));
  std::optional<std::uint64_t> previous;
  for (std::uint64_t i = 0; i < array.count; ++i) {
    TAVRIN_TRY_ASSIGN(const Head number, reader.read_head_of(HeadKind::unsigned_integer, phrase::kUnsigned));
    if (previous && number.argument <= *previous) return malformed(number.offset, phrase::kSetOrder);
    previous = number.argument;
    auto value = to_case(number.argument);
    if (!value) return malformed(number.offset, expected);
    cases.push_back(*std::move(value));
  }
  reader.leave();
  return cases;
}

// Where a union reports a case number it does not know.
enum class UnknownCaseAt : std::uint8_t { case_number, union_head };

// Reads a union: an array [case number, fields ...]. `on_case(number, places)`
// reads the case's fields with `places` (the place form) and yields the value,
// or yields nothing, before reading anything, for a number outside the union,
// which then fails with `expected` at the place `at` names. Fields beyond
// those read are skipped.
template <class OnCase>
[[nodiscard]] auto read_union(Reader& reader, std::string_view expected, UnknownCaseAt at, OnCase&& on_case)
    -> Result<typename ReadValue<OnCase, std::uint64_t, Places&>::value_type> {
  TAVRIN_TRY_ASSIGN(const Container array, reader.enter_array());
  if (array.count == 0) return malformed(array.head_offset, phrase::kEveryPlace);
  TAVRIN_TRY_ASSIGN(const Head number, reader.read_head_of(HeadKind::unsigned_integer, phrase::kUnsigned));
  Places places(array.head_offset, array.count - 1);
  TAVRIN_TRY_ASSIGN(auto value, on_case(number.argument, places));
  if (!value) {
    return malformed(at == UnknownCaseAt::case_number ? number.offset : array.head_offset, expected);
  }
  TAVRIN_TRY(places.skip_rest(reader));
  reader.leave();
  return *std::move(value);
}

// JSON values. `Json` describes the JSON value type being built:
//   using Value = ...;
//   static Value null(); static Value boolean(bool); static Value number(double);
//   static Value string(std::string_view);
//   static Value array(std::vector<Value>);
//   static Value object(std::vector<std::pair<std::string, Value>>);  // wire order
// Arrays and maps are JSON arrays and objects (object keys are texts in the
// order of their encoded bytes), texts strings, booleans, null and 64-bit
// floats numbers; anything else fails with "a JSON value".
template <class Json>
[[nodiscard]] Result<typename Json::Value> read_json_value(Reader& reader);

namespace detail {
// True when the encoded text key `a` comes strictly before `b`: shorter
// first, then bytewise.
[[nodiscard]] inline bool json_key_before(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;  // char_traits<char> compares as unsigned char
}
}  // namespace detail

template <class Json>
Result<typename Json::Value> read_json_value(Reader& reader) {
  using Value = typename Json::Value;
  TAVRIN_TRY_ASSIGN(const Head head, reader.read_head());
  switch (head.kind) {
    case HeadKind::array: {
      TAVRIN_TRY(reader.enter());
      std::vector<Value> items;
      items.reserve(std::min({head.argument, reader.remaining(), kMaxReserve}));
      for (std::uint64_t i = 0; i < head.argument; ++i) {
        TAVRIN_TRY_ASSIGN(auto item, read_json_value<Json>(reader));
        items.push_back(std::move(item));
      }
      reader.leave();
      return Json::array(std::move(items));
    }
    case HeadKind::map: {
      TAVRIN_TRY(reader.enter());
      std::vector<std::pair<std::string, Value>> members;
      members.reserve(std::min({head.argument, reader.remaining(), kMaxReserve}));
      std::string_view previous;
      for (std::uint64_t i = 0; i < head.argument; ++i) {
        const std::uint64_t key_offset = reader.offset();
        TAVRIN_TRY_ASSIGN(const std::string_view key, reader.read_text());
        if (i > 0 && !detail::json_key_before(previous, key)) {
          return malformed(key_offset, phrase::kJsonKeyOrder);
        }
        previous = key;
        TAVRIN_TRY_ASSIGN(auto value, read_json_value<Json>(reader));
        members.emplace_back(std::string(key), std::move(value));
      }
      reader.leave();
      return Json::object(std::move(members));
    }
    case HeadKind::text:
      break;
    case HeadKind::boolean:
      return Json::boolean(head.as_bool());
    case HeadKind::null:
      return Json::null();
    case HeadKind::float64:
      return Json::number(head.as_f64());
    case HeadKind::unsigned_integer:
    case HeadKind::byte_string:
      return malformed(head.offset, phrase::kJsonValue);
  }
  TAVRIN_TRY_ASSIGN(const std::string_view text, reader.read_text_after(head));
  return Json::string(text);
}

}  // namespace tavrin::drawing_wire::cbor
