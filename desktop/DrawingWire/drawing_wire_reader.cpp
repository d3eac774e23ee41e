#include "desktop/DrawingWire/drawing_wire_reader.h"

#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>

#include "desktop/WireBytes/cbor_cursor_impl.h"
#include "desktop/WireBytes/wire_bytes.h"

namespace tavrin::desktop::drawing_wire {
std::string description(const DrawingWireFault& fault) { return wire_bytes::fault_sentence(fault, "drawing wire"); }

std::string to_string(const DrawingWireFault& fault) { return wire_bytes::fault_text(fault); }

DrawingWireException::DrawingWireException(DrawingWireFault fault)
    : DesktopFault(description(fault)), fault_(std::move(fault)) {}

DrawingWireException DrawingWireFaults::truncated(std::int32_t offset) {
  return DrawingWireException(Truncated{offset});
}

DrawingWireException DrawingWireFaults::malformed(std::int32_t offset, std::string expected) {
  return DrawingWireException(Malformed{offset, std::move(expected)});
}

}  // namespace tavrin::desktop::drawing_wire

namespace tavrin::desktop::wire_bytes {
template class CborCursor<drawing_wire::DrawingWireFaults>;
}

namespace tavrin::desktop::drawing_wire {
namespace {

constexpr std::int32_t kDepthLimit = 128;

}  // namespace

DrawingWireReader::DrawingWireReader(std::span<const std::uint8_t> bytes) : CborCursor(bytes) {}

void DrawingWireReader::enter_container() {
  if (depth_ >= kDepthLimit) throw malformed(position_, "nesting within the limit of the format");
  ++depth_;
}

std::uint64_t DrawingWireReader::enter_array() {
  const std::uint64_t count = read_head_of(DrawingWireForm::Array, "an array");
  enter_container();
  return count;
}

std::uint64_t DrawingWireReader::enter_map() {
  const std::uint64_t count = read_head_of(DrawingWireForm::Map, "a map");
  enter_container();
  return count;
}

void DrawingWireReader::leave() {
  if (depth_ <= 0) program_fault("DrawingWireReader::leave", "left a container that was not entered");
  --depth_;
}

void DrawingWireReader::skip() {
  CborCursor::skip([this] { enter_container(); }, [this] { leave(); });
}

void DrawingWireReader::finish() {
  if (depth_ != 0) {
    program_fault("DrawingWireReader::finish", "a decoder finished its bytes inside " +
                                                   std::to_string(depth_) +
                                                   " of the arrays and maps it entered");
  }
  if (position_ != size_) throw DrawingWireException(TrailingBytes{position_});
}

DrawingWirePlaces DrawingWirePlaces::read(DrawingWireReader& reader) {
  DrawingWirePlaces p;
  p.start_ = reader.position();
  p.left_ = reader.enter_array();
  return p;
}

void DrawingWirePlaces::next(DrawingWireReader&) {
  if (left_ == 0) {
    throw DrawingWireReader::malformed(start_, "an array that holds every place of its form");
  }
  --left_;
}

std::uint64_t DrawingWirePlaces::read_unsigned(DrawingWireReader& reader) {
  next(reader);
  return read::unsigned64(reader);
}

std::string DrawingWirePlaces::read_text(DrawingWireReader& reader) {
  next(reader);
  return reader.read_text();
}

void DrawingWirePlaces::close(DrawingWireReader& reader) {
  while (left_ > 0) {
    --left_;
    reader.skip();
  }
  reader.leave();
}

DrawingWireRecord DrawingWireRecord::read(DrawingWireReader& reader) {
  DrawingWireRecord r;
  r.start_ = reader.position();
  r.left_ = reader.enter_map();
  return r;
}

std::optional<std::uint64_t> DrawingWireRecord::try_read_key(DrawingWireReader& reader) {
  if (left_ == 0) {
    reader.leave();
    return std::nullopt;
  }
  --left_;
  const std::int32_t k = reader.position();
  const std::uint64_t key = read::unsigned64(reader);
  if (last_ && key <= *last_) throw DrawingWireReader::malformed(k, "record keys in ascending order");
  last_ = key;
  return key;
}

namespace read {

std::uint64_t unsigned64(DrawingWireReader& reader) {
  return reader.read_head_of(DrawingWireForm::Unsigned, "an unsigned integer");
}

std::uint32_t unsigned32(DrawingWireReader& reader) {
  const std::int32_t s = reader.position();
  const std::uint64_t v = unsigned64(reader);
  if (v > UINT32_MAX) throw DrawingWireReader::malformed(s, "an unsigned integer of 32 bits");
  return static_cast<std::uint32_t>(v);
}

std::uint16_t unsigned16(DrawingWireReader& reader) {
  const std::int32_t s = reader.position();
  const std::uint64_t v = unsigned64(reader);
  if (v > UINT16_MAX) throw DrawingWireReader::malformed(s, "an unsigned integer of 16 bits");
  return static_cast<std::uint16_t>(v);
}

std::uint8_t unsigned8(DrawingWireReader& reader) {
  const std::int32_t s = reader.position();
  const std::uint64_t v = unsigned64(reader);
  if (v > UINT8_MAX) throw DrawingWireReader::malformed(s, "an unsigned integer of 8 bits");
  return static_cast<std::uint8_t>(v);
}

std::int32_t signed32(DrawingWireReader& reader, const char* sentence) {
  const std::int32_t s = reader.position();
  const std::uint64_t bits = reader.read_head_of(DrawingWireForm::Float, "a 64-bit float");
  const double v = std::bit_cast<double>(bits);
  // The exponent check refuses NaN and the infinities before any comparison.
  if ((bits & 0x7FF0000000000000ULL) == 0x7FF0000000000000ULL) {
    throw DrawingWireReader::malformed(s, sentence);
  }
  if (v < -2147483648.0 || v > 2147483647.0 || std::trunc(v) != v) {
    throw DrawingWireReader::malformed(s, sentence);
  }
  return static_cast<std::int32_t>(v);
}

std::uint64_t case_number(DrawingWireReader& reader, std::uint64_t last, const char* sentence) {
  const std::int32_t at = reader.position();
  const std::uint64_t n = unsigned64(reader);
  if (n > last) throw DrawingWireReader::malformed(at, sentence);
  return n;
}

Ticks milliseconds(std::uint64_t count) {
  if (count > 922337203685477ULL) return Ticks(INT64_MAX);
  return Ticks(static_cast<std::int64_t>(count) * 10000);
}

std::optional<std::string> optional_text(DrawingWireReader& reader) {
  if (reader.try_read_null()) return std::nullopt;
  return reader.read_text();
}

std::vector<std::uint8_t> owned_bytes(DrawingWireReader& reader) {
  const auto span = reader.read_bytes();
  return {span.begin(), span.end()};
}

std::vector<std::string> texts(DrawingWireReader& reader) {
  return list<std::string>(reader, [](DrawingWireReader& r) { return r.read_text(); });
}

}  // namespace read

DrawingWireBuffer::DrawingWireBuffer(std::size_t capacity) : data_(capacity) {}

std::uint8_t* DrawingWireBuffer::reserve(std::size_t n) {
  const std::size_t needed = count_ + n;
  if (data_.size() < needed) data_.resize(std::max(needed, data_.size() * 2));
  std::uint8_t* at = data_.data() + count_;
  count_ = needed;
  return at;
}

void DrawingWireBuffer::head(std::uint8_t major, std::uint64_t argument) {
  std::uint8_t* at = reserve(wire_bytes::head_size(argument));
  wire_bytes::put_head(at, major, argument);
}

void DrawingWireBuffer::text(std::string_view text) {
  head(0x60, text.size());
  if (!text.empty()) std::memcpy(reserve(text.size()), text.data(), text.size());
}

void DrawingWireBuffer::bytes(std::span<const std::uint8_t> bytes) {
  head(0x40, bytes.size());
  if (!bytes.empty()) std::memcpy(reserve(bytes.size()), bytes.data(), bytes.size());
}

void DrawingWireBuffer::boolean(bool value) { *reserve(1) = value ? 0xF5 : 0xF4; }

void DrawingWireBuffer::null() { *reserve(1) = 0xF6; }

void DrawingWireBuffer::float64(double value) {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(value + 0.0);
  std::uint8_t* at = reserve(9);
  at[0] = 0xFB;
  for (int k = 0; k < 8; ++k) at[1 + k] = static_cast<std::uint8_t>(bits >> (8 * (7 - k)));
}

}  // namespace tavrin::desktop::drawing_wire
