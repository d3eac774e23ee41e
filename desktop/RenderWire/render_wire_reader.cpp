#include "desktop/RenderWire/render_wire_reader.h"

#include <bit>
#include <climits>

#include "desktop/WireBytes/cbor_cursor_impl.h"
#include "desktop/WireBytes/wire_bytes.h"

namespace tavrin::desktop::render_wire {
std::string description(const RenderWireFault& fault) { return wire_bytes::fault_sentence(fault, "render wire"); }

std::string to_string(const RenderWireFault& fault) { return wire_bytes::fault_text(fault); }

RenderWireException::RenderWireException(RenderWireFault fault)
    : DesktopFault(description(fault)), fault_(std::move(fault)) {}

RenderWireException RenderWireFaults::truncated(std::int32_t offset) { return RenderWireException(Truncated{offset}); }

RenderWireException RenderWireFaults::malformed(std::int32_t offset, std::string expected) {
  return RenderWireException(Malformed{offset, std::move(expected)});
}

}  // namespace tavrin::desktop::render_wire

namespace tavrin::desktop::wire_bytes {
template class CborCursor<render_wire::RenderWireFaults>;
}

namespace tavrin::desktop::render_wire {
namespace {

constexpr std::int32_t kDepthLimit = 128;

}  // namespace

RenderWireReader::RenderWireReader(std::span<const std::uint8_t> bytes) : CborCursor(bytes) {}

std::uint64_t RenderWireReader::read_unsigned() {
  return read_head_of(RenderWireForm::Unsigned, "an unsigned integer");
}

void RenderWireReader::enter_node() {
  if (node_depth_ >= kDepthLimit) throw malformed(position_, "nesting within the limit of the format");
  ++node_depth_;
}

void RenderWireReader::enter_value() {
  if (value_depth_ >= kDepthLimit) throw malformed(position_, "nesting within the limit of the format");
  ++value_depth_;
}

void RenderWireReader::skip() {
  CborCursor::skip([this] { enter_value(); }, [this] { leave_value(); });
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
