#pragma once

// The byte level of the drawing wire on the desktop side: the strict reader of
// the canonical CBOR subset in which the core writes its batches, the places
// and records that decoders read with it, the typed reads they share, and the
// buffer into which the desktop writes its own messages.
//
// Owner: the UI thread, inside one call of the core session. A reader lives for
// one decode over bytes the core lends until its next boundary call; nothing it
// returns points into them. Faults are thrown as `DrawingWireException` inside
// this component only; the decoder entries turn them into values.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "desktop/WireBytes/desktop_fault.h"

namespace tavrin::desktop::drawing_wire {

enum class DrawingWireForm : std::uint8_t { Unsigned, Bytes, Text, Array, Map, Bool, Null, Float };

struct DrawingWireHead {
  DrawingWireForm form;
  std::uint64_t argument;
};

// The faults of the drawing wire's decoders.
struct Truncated {
  std::int32_t offset = 0;
  bool operator==(const Truncated&) const = default;
};
struct Malformed {
  std::int32_t offset = 0;
  std::string expected;
  bool operator==(const Malformed&) const = default;
};
struct UnsupportedVersion {
  std::uint64_t version = 0;
  bool operator==(const UnsupportedVersion&) const = default;
};
struct UnknownKind {
  std::uint64_t kind = 0;
  bool operator==(const UnknownKind&) const = default;
};
struct TrailingBytes {
  std::int32_t offset = 0;
  bool operator==(const TrailingBytes&) const = default;
};
using DrawingWireFault = std::variant<Truncated, Malformed, UnsupportedVersion, UnknownKind, TrailingBytes>;

// The sentence of a fault, e.g. "expected text at byte 3".
std::string description(const DrawingWireFault& fault);
// The printed form of a fault, e.g. "Malformed { Offset = 3, Expected = text }".
std::string to_string(const DrawingWireFault& fault);

class DrawingWireException : public DesktopFault {
 public:
  explicit DrawingWireException(DrawingWireFault fault);
  const DrawingWireFault& fault() const { return fault_; }

 private:
  DrawingWireFault fault_;
};

// A duration of 100-nanosecond ticks, as the wire's milliseconds are held.
using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>;

class DrawingWireReader {
 public:
  explicit DrawingWireReader(std::span<const std::uint8_t> bytes);

  std::int32_t position() const { return position_; }
  std::int32_t depth() const { return depth_; }
  std::int32_t remaining() const { return size_ - position_; }

  DrawingWireHead read_head();
  std::uint64_t read_head_of(DrawingWireForm form, const char* sentence);
  std::string read_text();
  std::span<const std::uint8_t> read_bytes();
  bool read_bool();
  double read_float();
  bool try_read_null();
  std::uint64_t enter_array();
  std::uint64_t enter_map();
  void leave();
  void skip();
  // Demands that every entered container was left and no byte follows.
  void finish();

  [[nodiscard]] static DrawingWireException malformed(std::int32_t offset, std::string expected);
  [[nodiscard]] static DrawingWireException truncated(std::int32_t offset);

 private:
  void enter_container();
  std::span<const std::uint8_t> take(std::uint64_t length, std::int32_t fault_offset);

  const std::uint8_t* bytes_;
  std::int32_t size_;
  std::int32_t position_ = 0;
  std::int32_t depth_ = 0;
};

// One array read as the places of a form.
class DrawingWirePlaces {
 public:
  static DrawingWirePlaces read(DrawingWireReader& reader);
  std::int32_t start() const { return start_; }
  std::uint64_t left() const { return left_; }
  void next(DrawingWireReader& reader);
  std::uint64_t read_unsigned(DrawingWireReader& reader);
  // Skips the unread places and leaves the array.
  void close(DrawingWireReader& reader);

 private:
  std::int32_t start_ = 0;
  std::uint64_t left_ = 0;
};

// One map read as a record with strictly ascending unsigned keys.
class DrawingWireRecord {
 public:
  static DrawingWireRecord read(DrawingWireReader& reader);
  std::int32_t start() const { return start_; }
  // The next key, or nothing at the end of the map (which it then leaves).
  std::optional<std::uint64_t> try_read_key(DrawingWireReader& reader);

 private:
  std::int32_t start_ = 0;
  std::uint64_t left_ = 0;
  std::optional<std::uint64_t> last_;
};

// Typed reads shared by every decoder.
namespace read {
std::uint64_t unsigned64(DrawingWireReader& reader);
std::uint32_t unsigned32(DrawingWireReader& reader);
std::uint16_t unsigned16(DrawingWireReader& reader);
std::uint8_t unsigned8(DrawingWireReader& reader);
std::int32_t signed32(DrawingWireReader& reader, const char* sentence);
Ticks milliseconds(std::uint64_t count);
std::optional<std::string> optional_text(DrawingWireReader& reader);
std::vector<std::uint8_t> owned_bytes(DrawingWireReader& reader);

// Reads an array of items; reserves at most min(count, bytes left, 1024).
template <class T, class Item>
std::vector<T> list(DrawingWireReader& reader, Item&& item) {
  const std::uint64_t count = reader.enter_array();
  std::vector<T> out;
  if (count == 0) {
    reader.leave();
    return out;
  }
  const std::uint64_t left = static_cast<std::uint64_t>(reader.remaining());
  const std::uint64_t fit = count < left ? count : left;
  out.reserve(fit < 1024 ? fit : 1024);
  for (std::uint64_t i = 0; i < fit; ++i) out.push_back(item(reader));
  if (fit < count) throw DrawingWireReader::truncated(reader.position());
  reader.leave();
  return out;
}
std::vector<std::string> texts(DrawingWireReader& reader);

// Reads an array as places, runs the item over them, skips what it left.
template <class Item>
auto places(DrawingWireReader& reader, Item&& item) {
  DrawingWirePlaces p = DrawingWirePlaces::read(reader);
  auto result = item(p, reader);
  p.close(reader);
  return result;
}

template <class T>
T required(std::optional<T> value, std::int32_t offset, const char* sentence) {
  if (!value) throw DrawingWireReader::malformed(offset, sentence);
  return std::move(*value);
}
}  // namespace read

// The writer's growable buffer; the written message is its first count bytes.
class DrawingWireBuffer {
 public:
  explicit DrawingWireBuffer(std::size_t capacity = 256);
  void clear() { count_ = 0; }
  void head(std::uint8_t major, std::uint64_t argument);
  void text(std::string_view text);
  void bytes(std::span<const std::uint8_t> bytes);
  void boolean(bool value);
  void null();
  void float64(double value);
  // Makes room for n more bytes and hands back where they go.
  std::uint8_t* reserve(std::size_t n);
  std::span<const std::uint8_t> written() const { return {data_.data(), count_}; }
  std::size_t capacity() const { return data_.size(); }

 private:
  std::vector<std::uint8_t> data_;
  std::size_t count_ = 0;
};

}  // namespace tavrin::desktop::drawing_wire
