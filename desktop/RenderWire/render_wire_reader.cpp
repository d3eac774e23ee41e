#include "desktop/RenderWire/render_wire_reader.h"

#include <bit>
#include <climits>

#include "desktop/WireBytes/wire_bytes.h"

namespace tavrin::desktop::render_wire {
namespace {

constexpr std::int32_t kDepthLimit = 128;

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

std::string description(const RenderWireFault& fault) {
  return std::visit(
      Overloaded{
          [](const Truncated& f) {
            return "the byte string ends inside a value: bytes are missing at byte " + std::to_string(f.offset);
          },
          [](const Malformed& f) { return "expected " + f.expected + " at byte " + std::to_string(f.offset); },
          [](const UnsupportedVersion& f) {
            return "unsupported render wire version " + std::to_string(f.version);
          },
          [](const UnknownKind& f) { return "unknown render wire kind " + std::to_string(f.kind); },
          [](const TrailingBytes& f) {
            return "bytes remain after the value at byte " + std::to_string(f.offset);
          },
      },
      fault);
}

std::string to_string(const RenderWireFault& fault) {
  return std::visit(
      Overloaded{
          [](const Truncated& f) { return "Truncated { Offset = " + std::to_string(f.offset) + " }"; },
          [](const Malformed& f) {
            return "Malformed { Offset = " + std::to_string(f.offset) + ", Expected = " + f.expected + " }";
          },
          [](const UnsupportedVersion& f) {
            return "UnsupportedVersion { Version = " + std::to_string(f.version) + " }";
          },
          [](const UnknownKind& f) { return "UnknownKind { Kind = " + std::to_string(f.kind) + " }"; },
          [](const TrailingBytes& f) { return "TrailingBytes { Offset = " + std::to_string(f.offset) + " }"; },
      },
      fault);
}

RenderWireException::RenderWireException(RenderWireFault fault)
    : DesktopFault(description(fault)), fault_(std::move(fault)) {}

RenderWireReader::RenderWireReader(std::span<const std::uint8_t> bytes) : bytes_(bytes.data()), size_(0) {
  if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) throw truncated(INT32_MAX);
  size_ = static_cast<std::int32_t>(bytes.size());
}

RenderWireException RenderWireReader::malformed(std::int32_t offset, std::string expected) {
  return RenderWireException(Malformed{offset, std::move(expected)});
}

RenderWireException RenderWireReader::truncated(std::int32_t offset) {
  return RenderWireException(Truncated{offset});
}

RenderWireForm RenderWireReader::peek_form() {
  const std::int32_t p = position_;
  if (p >= size_) throw truncated(p);
  const std::uint8_t initial = bytes_[p];
  const std::uint8_t low = initial & 0x1F;
  switch (initial >> 5) {
    case 0: return RenderWireForm::Unsigned;
    case 3: return RenderWireForm::Text;
    case 4: return RenderWireForm::Array;
    case 5: return RenderWireForm::Map;
    case 7:
      if (low == 20 || low == 21) return RenderWireForm::Bool;
      if (low == 22) return RenderWireForm::Null;
      if (low == 27) return RenderWireForm::Float;
      throw malformed(p, "false, true, null or a 64-bit float");
    default: throw malformed(p, "a value of the format");
  }
}

RenderWireHead RenderWireReader::read_head() {
  const std::int32_t p = position_;
  const RenderWireForm form = peek_form();
  const std::uint8_t low = bytes_[p] & 0x1F;
  position_ = p + 1;
  if (form == RenderWireForm::Bool || form == RenderWireForm::Null) return {form, low};
  if (form == RenderWireForm::Float) {
    if (size_ - position_ < 8) throw truncated(position_);
    std::uint64_t bits = 0;
    for (int k = 0; k < 8; ++k) bits = (bits << 8) | bytes_[position_ + k];
    position_ += 8;
    return {form, bits};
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

std::uint64_t RenderWireReader::read_head_of(RenderWireForm form, const char* sentence) {
  const std::int32_t p = position_;
  const RenderWireHead head = read_head();
  if (head.form != form) throw malformed(p, sentence);
  return head.argument;
}

std::span<const std::uint8_t> RenderWireReader::take(std::uint64_t length, std::int32_t fault_offset) {
  if (length > static_cast<std::uint64_t>(size_ - position_)) throw truncated(fault_offset);
  std::span<const std::uint8_t> out(bytes_ + position_, static_cast<std::size_t>(length));
  position_ += static_cast<std::int32_t>(length);
  return out;
}

std::string RenderWireReader::read_text() {
  const std::uint64_t length = read_head_of(RenderWireForm::Text, "text");
  const std::int32_t content = position_;
  const auto span = take(length, content);
  if (!wire_bytes::is_utf8(span)) throw malformed(content, "UTF-8 text");
  return std::string(reinterpret_cast<const char*>(span.data()), span.size());
}

bool RenderWireReader::read_bool() { return read_head_of(RenderWireForm::Bool, "a boolean") == 21; }

double RenderWireReader::read_float() {
  return std::bit_cast<double>(read_head_of(RenderWireForm::Float, "a 64-bit float"));
}

std::uint64_t RenderWireReader::read_unsigned() {
  return read_head_of(RenderWireForm::Unsigned, "an unsigned integer");
}

bool RenderWireReader::try_read_null() {
  if (position_ < size_ && bytes_[position_] == 0xF6) {
    ++position_;
    return true;
  }
  return false;
}

void RenderWireReader::enter_node() {
  if (node_depth_ >= kDepthLimit) throw malformed(position_, "nesting within the limit of the format");
  ++node_depth_;
}

void RenderWireReader::enter_value() {
  if (value_depth_ >= kDepthLimit) throw malformed(position_, "nesting within the limit of the format");
  ++value_depth_;
}

// Iterative, with a stack of the values each open container still owes.
void RenderWireReader::skip() {
  std::vector<std::uint64_t> owed;
  std::uint64_t pending = 1;
  for (;;) {
    while (pending == 0) {
      if (owed.empty()) return;
      pending = owed.back();
      owed.pop_back();
      leave_value();
    }
    --pending;
    const RenderWireHead head = read_head();
    switch (head.form) {
      case RenderWireForm::Array:
      case RenderWireForm::Map: {
        enter_value();
        const bool is_map = head.form == RenderWireForm::Map;
        if (is_map && head.argument > UINT64_MAX / 2) throw truncated(position_);
        owed.push_back(pending);
        pending = is_map ? head.argument * 2 : head.argument;
        break;
      }
      case RenderWireForm::Text: {
        const std::int32_t content = position_;
        const auto span = take(head.argument, content);
        if (!wire_bytes::is_utf8(span)) throw malformed(content, "UTF-8 text");
        break;
      }
      default: break;
    }
  }
}

void RenderWireReader::finish() {
  if (position_ != size_) throw RenderWireException(TrailingBytes{position_});
}

RenderWirePositions RenderWirePositions::read(RenderWireReader& reader) {
  RenderWirePositions p;
  p.start_ = reader.position();
  p.left_ = reader.read_head_of(RenderWireForm::Array, "an array");
  return p;
}

void RenderWirePositions::next(RenderWireReader&) {
  if (left_ == 0) throw RenderWireReader::malformed(start_, "an array that holds every position of its form");
  --left_;
}

void RenderWirePositions::close(RenderWireReader& reader) {
  while (left_ > 0) {
    --left_;
    reader.skip();
  }
}

RenderWireRecord RenderWireRecord::read(RenderWireReader& reader) {
  RenderWireRecord r;
  r.start_ = reader.position();
  r.left_ = reader.read_head_of(RenderWireForm::Map, "a map");
  return r;
}

std::optional<std::uint64_t> RenderWireRecord::try_read_key(RenderWireReader& reader) {
  if (left_ == 0) return std::nullopt;
  --left_;
  const std::int32_t k = reader.position();
  const std::uint64_t key = reader.read_unsigned();
  if (last_ && key <= *last_) throw RenderWireReader::malformed(k, "record keys in ascending order");
  last_ = key;
  return key;
}

namespace read {

std::uint64_t unsigned64(RenderWireReader& reader) { return reader.read_unsigned(); }

std::uint32_t unsigned32(RenderWireReader& reader, const char* sentence) {
  const std::int32_t at = reader.position();
  const std::uint64_t v = reader.read_unsigned();
  if (v > UINT32_MAX) throw RenderWireReader::malformed(at, sentence);
  return static_cast<std::uint32_t>(v);
}

std::uint16_t unsigned16(RenderWireReader& reader, const char* sentence) {
  const std::int32_t at = reader.position();
  const std::uint64_t v = reader.read_unsigned();
  if (v > UINT16_MAX) throw RenderWireReader::malformed(at, sentence);
  return static_cast<std::uint16_t>(v);
}

std::uint8_t unsigned8(RenderWireReader& reader, const char* sentence) {
  const std::int32_t at = reader.position();
  const std::uint64_t v = reader.read_unsigned();
  if (v > UINT8_MAX) throw RenderWireReader::malformed(at, sentence);
  return static_cast<std::uint8_t>(v);
}

std::uint32_t index(RenderWireReader& reader) { return unsigned32(reader, "a 32-bit index"); }

std::string ordered_name(RenderWireReader& reader, const std::string* previous, const char* sentence) {
  const std::int32_t at = reader.position();
  std::string name = reader.read_text();
  if (previous && !wire_bytes::key_precedes(*previous, name)) throw RenderWireReader::malformed(at, sentence);
  return name;
}

std::vector<std::string> names(RenderWireReader& reader) {
  const std::uint64_t count = reader.read_head_of(RenderWireForm::Array, "an array");
  std::vector<std::string> out;
  if (count == 0) return out;
  const std::uint64_t left = static_cast<std::uint64_t>(reader.remaining());
  const std::uint64_t fit = count < left ? count : left;
  out.reserve(fit < 1024 ? fit : 1024);
  for (std::uint64_t i = 0; i < fit; ++i) {
    out.push_back(ordered_name(reader, out.empty() ? nullptr : &out.back(),
                               "names in the order of their encoded bytes"));
  }
  if (fit < count) throw RenderWireReader::truncated(reader.position());
  return out;
}

}  // namespace read
}  // namespace tavrin::desktop::render_wire
