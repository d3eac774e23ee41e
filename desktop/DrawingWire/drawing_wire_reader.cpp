#include "desktop/DrawingWire/drawing_wire_reader.h"

#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>

#include "desktop/WireBytes/wire_bytes.h"

namespace tavrin::desktop::drawing_wire {
namespace {

constexpr std::int32_t kDepthLimit = 128;

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

std::string description(const DrawingWireFault& fault) {
  return std::visit(
      Overloaded{
          [](const Truncated& f) {
            return "the byte string ends inside a value: bytes are missing at byte " +
                   std::to_string(f.offset);
          },
          [](const Malformed& f) {
            return "expected " + f.expected + " at byte " + std::to_string(f.offset);
          },
          [](const UnsupportedVersion& f) {
            return "unsupported drawing wire version " + std::to_string(f.version);
          },
          [](const UnknownKind& f) { return "unknown drawing wire kind " + std::to_string(f.kind); },
          [](const TrailingBytes& f) {
            return "bytes remain after the value at byte " + std::to_string(f.offset);
          },
      },
      fault);
}

std::string to_string(const DrawingWireFault& fault) {
  return std::visit(
      Overloaded{
          [](const Truncated& f) { return "Truncated { Offset = " + std::to_string(f.offset) + " }"; },
          [](const Malformed& f) {
            return "Malformed { Offset = " + std::to_string(f.offset) + ", Expected = " + f.expected +
                   " }";
          },
          [](const UnsupportedVersion& f) {
            return "UnsupportedVersion { Version = " + std::to_string(f.version) + " }";
          },
          [](const UnknownKind& f) { return "UnknownKind { Kind = " + std::to_string(f.kind) + " }"; },
          [](const TrailingBytes& f) {
            return "TrailingBytes { Offset = " + std::to_string(f.offset) + " }";
          },
      },
      fault);
}

DrawingWireException::DrawingWireException(DrawingWireFault fault)
    : DesktopFault(description(fault)), fault_(std::move(fault)) {}

DrawingWireReader::DrawingWireReader(std::span<const std::uint8_t> bytes)
    : bytes_(bytes.data()), size_(0) {
  // Offsets are signed 32-bit; no batch that long can be read whole.
  if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) throw truncated(INT32_MAX);
  size_ = static_cast<std::int32_t>(bytes.size());
}

DrawingWireException DrawingWireReader::malformed(std::int32_t offset, std::string expected) {
  return DrawingWireException(Malformed{offset, std::move(expected)});
}

DrawingWireException DrawingWireReader::truncated(std::int32_t offset) {
  return DrawingWireException(Truncated{offset});
}

DrawingWireHead DrawingWireReader::read_head() {
  const std::int32_t p = position_;
  if (p >= size_) throw truncated(p);
  const std::uint8_t initial = bytes_[p];
  position_ = p + 1;
  const std::uint8_t major = initial >> 5;
  const std::uint8_t low = initial & 0x1F;
  DrawingWireForm form{};
  switch (major) {
    case 0: form = DrawingWireForm::Unsigned; break;
    case 2: form = DrawingWireForm::Bytes; break;
    case 3: form = DrawingWireForm::Text; break;
    case 4: form = DrawingWireForm::Array; break;
    case 5: form = DrawingWireForm::Map; break;
    case 7: {
      if (low == 20 || low == 21) return {DrawingWireForm::Bool, low};
      if (low == 22) return {DrawingWireForm::Null, low};
      if (low == 27) {
        if (size_ - position_ < 8) throw truncated(position_);
        std::uint64_t bits = 0;
        for (int k = 0; k < 8; ++k) bits = (bits << 8) | bytes_[position_ + k];
        position_ += 8;
        return {DrawingWireForm::Float, bits};
      }
      throw malformed(p, "false, true, null or a 64-bit float");
    }
    default: throw malformed(p, "a value of the format");
  }
  if (low < 24) return {form, low};
  if (low > 27) throw malformed(p, "a definite length or an integer");
  const int extra = 1 << (low - 24);
  if (size_ - position_ < extra) throw truncated(position_);
  std::uint64_t argument = 0;
  for (int k = 0; k < extra; ++k) argument = (argument << 8) | bytes_[position_ + k];
  position_ += extra;
  static constexpr std::uint64_t kFloor[] = {24, 256, 65536, 4294967296ULL};
  if (argument < kFloor[low - 24]) throw malformed(p, "the shortest form of an integer or a length");
  return {form, argument};
}

std::uint64_t DrawingWireReader::read_head_of(DrawingWireForm form, const char* sentence) {
  const std::int32_t p = position_;
  const DrawingWireHead head = read_head();
  if (head.form != form) throw malformed(p, sentence);
  return head.argument;
}

std::span<const std::uint8_t> DrawingWireReader::take(std::uint64_t length, std::int32_t fault_offset) {
  if (length > static_cast<std::uint64_t>(size_ - position_)) throw truncated(fault_offset);
  std::span<const std::uint8_t> out(bytes_ + position_, static_cast<std::size_t>(length));
  position_ += static_cast<std::int32_t>(length);
  return out;
}

std::string DrawingWireReader::read_text() {
  const std::uint64_t length = read_head_of(DrawingWireForm::Text, "text");
  const std::int32_t content = position_;
  const auto span = take(length, content);
  if (!wire_bytes::is_utf8(span)) throw malformed(content, "UTF-8 text");
  return std::string(reinterpret_cast<const char*>(span.data()), span.size());
}

std::span<const std::uint8_t> DrawingWireReader::read_bytes() {
  const std::uint64_t length = read_head_of(DrawingWireForm::Bytes, "a byte string");
  return take(length, position_);
}

bool DrawingWireReader::read_bool() {
  return read_head_of(DrawingWireForm::Bool, "a boolean") == 21;
}

double DrawingWireReader::read_float() {
  return std::bit_cast<double>(read_head_of(DrawingWireForm::Float, "a 64-bit float"));
}

bool DrawingWireReader::try_read_null() {
  if (position_ < size_ && bytes_[position_] == 0xF6) {
    ++position_;
    return true;
  }
  return false;
}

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

// Iterative: a stack of the values still owed by each open container, so a
// deep value never deepens the call stack (the depth limit bounds the stack).
void DrawingWireReader::skip() {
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
    const DrawingWireHead head = read_head();
    switch (head.form) {
      case DrawingWireForm::Array:
      case DrawingWireForm::Map: {
        enter_container();
        const bool is_map = head.form == DrawingWireForm::Map;
        if (is_map && head.argument > (UINT64_MAX / 2)) throw truncated(position_);
        owed.push_back(pending);
        pending = is_map ? head.argument * 2 : head.argument;
        break;
      }
      case DrawingWireForm::Text: {
        const std::int32_t content = position_;
        const auto span = take(head.argument, content);
        if (!wire_bytes::is_utf8(span)) throw malformed(content, "UTF-8 text");
        break;
      }
      case DrawingWireForm::Bytes: take(head.argument, position_); break;
      default: break;
    }
  }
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
