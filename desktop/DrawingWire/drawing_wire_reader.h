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
#include <vector>

#include "desktop/WireBytes/cbor_cursor.h"
#include "desktop/WireBytes/desktop_fault.h"
#include "desktop/WireBytes/wire_fault.h"

namespace tavrin::desktop::drawing_wire {

using DrawingWireForm = wire_bytes::WireForm;
using DrawingWireHead = wire_bytes::WireHead;

// The faults of the drawing wire's decoders.
using wire_bytes::Malformed;
using wire_bytes::TrailingBytes;
using wire_bytes::Truncated;
using wire_bytes::UnknownKind;
using wire_bytes::UnsupportedVersion;
using DrawingWireFault = wire_bytes::WireFault;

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

// The drawing wire's faults for the shared cursor; byte strings are admitted.
struct DrawingWireFaults {
  static constexpr bool kByteStrings = true;
  static DrawingWireException truncated(std::int32_t offset);
  static DrawingWireException malformed(std::int32_t offset, std::string expected);
};

// A duration of 100-nanosecond ticks, as the wire's milliseconds are held.
using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>;

class DrawingWireReader : public wire_bytes::CborCursor<DrawingWireFaults> {
 public:
  explicit DrawingWireReader(std::span<const std::uint8_t> bytes);

  std::int32_t depth() const { return depth_; }

  std::uint64_t enter_array();
  std::uint64_t enter_map();
  void leave();
  void skip();
  // Demands that every entered container was left and no byte follows.
  void finish();

  [[nodiscard]] static DrawingWireException malformed(std::int32_t offset, std::string expected) {
    return DrawingWireFaults::malformed(offset, std::move(expected));
  }
  [[nodiscard]] static DrawingWireException truncated(std::int32_t offset) {
    return DrawingWireFaults::truncated(offset);
  }

 private:
  void enter_container();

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
  std::string read_text(DrawingWireReader& reader);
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
// An unsigned case number 0..last; a larger one is refused with `sentence` at
// the number's offset.
std::uint64_t case_number(DrawingWireReader& reader, std::uint64_t last, const char* sentence);
// An enumeration read as its case number 0..last.
template <class E>
E case_of(DrawingWireReader& reader, std::uint64_t last, const char* sentence) {
  return static_cast<E>(case_number(reader, last, sentence));
}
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
