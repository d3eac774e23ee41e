#pragma once

// The strict reader of the render wire: the canonical CBOR subset without byte
// strings, with two nesting counters (nodes, and skipped or JSON values, each
// at most 128 open at once), positions, records, text-keyed name maps in the
// order of their encoded bytes, and the fault union of every render decoder.
//
// Owner: the UI thread. A reader lives for one decode over borrowed bytes;
// faults are thrown as `RenderWireException` inside this component only and
// handed out as values by `RenderWireDecoder::decode`.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "desktop/WireBytes/cbor_cursor.h"
#include "desktop/WireBytes/desktop_fault.h"
#include "desktop/WireBytes/wire_fault.h"

namespace tavrin::desktop::render_wire {

using RenderWireForm = wire_bytes::WireForm;
using RenderWireHead = wire_bytes::WireHead;

using wire_bytes::Malformed;
using wire_bytes::TrailingBytes;
using wire_bytes::Truncated;
using wire_bytes::UnknownKind;
using wire_bytes::UnsupportedVersion;
using RenderWireFault = wire_bytes::WireFault;

std::string description(const RenderWireFault& fault);
// e.g. "Malformed { Offset = 3, Expected = text }"
std::string to_string(const RenderWireFault& fault);

class RenderWireException : public DesktopFault {
 public:
  explicit RenderWireException(RenderWireFault fault);
  const RenderWireFault& fault() const { return fault_; }

 private:
  RenderWireFault fault_;
};

// The render wire's faults for the shared cursor; it has no byte strings.
struct RenderWireFaults {
  static constexpr bool kByteStrings = false;
  static RenderWireException truncated(std::int32_t offset);
  static RenderWireException malformed(std::int32_t offset, std::string expected);
};

// A text-keyed map held in the order of its encoded keys (shorter first, equal
// lengths bytewise); lookups are exact.
template <class T>
using NameMap = std::vector<std::pair<std::string, T>>;

template <class T>
const T* find_name(const NameMap<T>& map, std::string_view name) {
  for (const auto& [key, value] : map) {
    if (key == name) return &value;
  }
  return nullptr;
}

class RenderWireReader : public wire_bytes::CborCursor<RenderWireFaults> {
 public:
  explicit RenderWireReader(std::span<const std::uint8_t> bytes);

  std::int32_t node_depth() const { return node_depth_; }
  std::int32_t value_depth() const { return value_depth_; }

  std::uint64_t read_unsigned();
  void enter_node();
  void leave_node() { --node_depth_; }
  void enter_value();
  void leave_value() { --value_depth_; }
  void skip();
  void finish();

  [[nodiscard]] static RenderWireException malformed(std::int32_t offset, std::string expected) {
    return RenderWireFaults::malformed(offset, std::move(expected));
  }
  [[nodiscard]] static RenderWireException truncated(std::int32_t offset) {
    return RenderWireFaults::truncated(offset);
  }

 private:
  std::int32_t node_depth_ = 0;
  std::int32_t value_depth_ = 0;
};

// One array read as the positions of a form.
class RenderWirePositions {
 public:
  static RenderWirePositions read(RenderWireReader& reader);
  std::int32_t start() const { return start_; }
  std::uint64_t left() const { return left_; }
  void next(RenderWireReader& reader);
  // Skips the positions a decoder did not read.
  void close(RenderWireReader& reader);

 private:
  std::int32_t start_ = 0;
  std::uint64_t left_ = 0;
};

// One map read as a record with strictly ascending unsigned keys.
class RenderWireRecord {
 public:
  static RenderWireRecord read(RenderWireReader& reader);
  std::int32_t start() const { return start_; }
  std::optional<std::uint64_t> try_read_key(RenderWireReader& reader);

 private:
  std::int32_t start_ = 0;
  std::uint64_t left_ = 0;
  std::optional<std::uint64_t> last_;
};

namespace read {
std::uint64_t unsigned64(RenderWireReader& reader);
std::uint32_t unsigned32(RenderWireReader& reader, const char* sentence);
std::uint16_t unsigned16(RenderWireReader& reader, const char* sentence);
std::uint8_t unsigned8(RenderWireReader& reader, const char* sentence);
std::uint32_t index(RenderWireReader& reader);

// Reads a case number and maps it through `table` (a callable from the number
// to an optional value); refuses a number the table lacks with `sentence`.
template <class Table>
auto case_of(RenderWireReader& reader, Table&& table, const char* sentence) {
  const std::int32_t at = reader.position();
  const std::uint64_t n = unsigned64(reader);
  auto value = table(n);
  if (!value) throw RenderWireReader::malformed(at, sentence);
  return *value;
}

// Reads `count` items; reserves at most min(count, bytes left, 1024) slots and
// reports `Truncated` when the bytes end before the count.
template <class T, class Item>
std::vector<T> items(RenderWireReader& reader, std::uint64_t count, Item&& item) {
  std::vector<T> out;
  if (count == 0) return out;
  const std::uint64_t left = static_cast<std::uint64_t>(reader.remaining());
  const std::uint64_t fit = count < left ? count : left;
  out.reserve(fit < 1024 ? fit : 1024);
  for (std::uint64_t i = 0; i < fit; ++i) out.push_back(item(reader));
  if (fit < count) throw RenderWireReader::truncated(reader.position());
  return out;
}

// An array of items.
template <class T, class Item>
std::vector<T> array(RenderWireReader& reader, Item&& item) {
  const std::uint64_t count = reader.read_head_of(RenderWireForm::Array, "an array");
  return items<T>(reader, count, item);
}

// A name after `previous` in the order of encoded bytes.
std::string ordered_name(RenderWireReader& reader, const std::string* previous, const char* sentence);

// A set of names, an array of texts in the order of their encoded bytes.
std::vector<std::string> names(RenderWireReader& reader);

// A text-keyed map whose keys come in the order of their encoded bytes.
template <class T, class Item>
NameMap<T> name_entries(RenderWireReader& reader, Item&& item) {
  const std::uint64_t count = reader.read_head_of(RenderWireForm::Map, "a map");
  NameMap<T> out;
  if (count == 0) return out;
  const std::uint64_t left = static_cast<std::uint64_t>(reader.remaining());
  const std::uint64_t fit = count < left ? count : left;
  out.reserve(fit < 1024 ? fit : 1024);
  for (std::uint64_t i = 0; i < fit; ++i) {
    std::string key = ordered_name(reader, out.empty() ? nullptr : &out.back().first,
                                   "map keys in the order of their encoded bytes");
    T value = item(reader);
    out.emplace_back(std::move(key), std::move(value));
  }
  if (fit < count) throw RenderWireReader::truncated(reader.position());
  return out;
}

// Reads an array's positions with `body(positions, reader)` and skips the rest.
template <class Body>
auto positions(RenderWireReader& reader, Body&& body) {
  auto p = RenderWirePositions::read(reader);
  auto result = body(p, reader);
  p.close(reader);
  return result;
}

template <class T>
T required(std::optional<T> value, std::int32_t offset, const char* sentence) {
  if (!value) throw RenderWireReader::malformed(offset, sentence);
  return std::move(*value);
}
}  // namespace read

}  // namespace tavrin::desktop::render_wire
