#include "core/base/cbor_reader.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "core/base/panic.h"

namespace tavrin::drawing_wire {

std::string Error::display_text() const {
  struct Visitor {
    std::string operator()(const Truncated&) const { return "the byte string ends inside a value"; }
    std::string operator()(const Malformed& m) const {
      std::string text = "expected ";
      text += m.expected;
      text += " at byte ";
      text += std::to_string(m.offset);
      return text;
    }
    std::string operator()(const UnsupportedVersion& v) const {
      return "unsupported drawing wire version " + std::to_string(v.version);
    }
    std::string operator()(const UnknownKind& k) const {
      return "unknown drawing wire kind " + std::to_string(k.kind);
    }
    std::string operator()(const TrailingBytes& t) const {
      return "bytes remain after the value at byte " + std::to_string(t.offset);
    }
  };
  return std::visit(Visitor{}, case_);
}

std::ostream& operator<<(std::ostream& out, const Error& error) { return out << error.display_text(); }

}  // namespace tavrin::drawing_wire

namespace tavrin::drawing_wire::cbor {
namespace {

constexpr std::uint8_t kFalse = 0xF4;
constexpr std::uint8_t kTrue = 0xF5;
constexpr std::uint8_t kNull = 0xF6;
constexpr std::uint8_t kFloat64 = 0xFB;

std::uint64_t load_big_endian(const std::uint8_t* p, unsigned size) {
  switch (size) {
    case 1:
      return p[0];
    case 2:
      return (std::uint64_t{p[0]} << 8) | p[1];
    case 4: {
      std::uint32_t v;
      std::memcpy(&v, p, 4);
      return __builtin_bswap32(v);
    }
    default: {
      std::uint64_t v;
      std::memcpy(&v, p, 8);
      return __builtin_bswap64(v);
    }
  }
}

// Validates the multi-byte rest of a text, from `p` (the first non-ASCII
// byte) to `end`. The ranges are those of the Unicode standard's table of
// well-formed byte sequences.
bool well_formed_tail(const std::uint8_t* p, const std::uint8_t* end) {
  while (p < end) {
    const std::uint8_t b = *p;
    if (b < 0x80) {
      ++p;
      continue;
    }
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    unsigned trailing = 0;
    if (b >= 0xC2 && b <= 0xDF) {
      trailing = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      trailing = 2;
      if (b == 0xE0) low = 0xA0;        // overlong below U+0800
      else if (b == 0xED) high = 0x9F;  // surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
      trailing = 3;
      if (b == 0xF0) low = 0x90;        // overlong below U+10000
      else if (b == 0xF4) high = 0x8F;  // above U+10FFFF
    } else {
      return false;  // continuation byte, C0, C1 or F5..FF
    }
    if (static_cast<std::size_t>(end - p) <= trailing) return false;
    if (p[1] < low || p[1] > high) return false;
    for (unsigned i = 2; i <= trailing; ++i) {
      if (p[i] < 0x80 || p[i] > 0xBF) return false;
    }
    p += trailing + 1;
  }
  return true;
}

}  // namespace

bool is_well_formed_utf8(std::span<const std::uint8_t> bytes) {
  const std::uint8_t* p = bytes.data();
  const std::uint8_t* const end = p + bytes.size();
  // Most texts are ASCII: test eight bytes at a time until the first other.
  while (end - p >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    if ((word & 0x8080808080808080ULL) != 0) break;
    p += 8;
  }
  return well_formed_tail(p, end);
}

double Head::as_f64() const { return std::bit_cast<double>(argument); }

// Decodes one head into `out`, or answers the phrase of its fault (with
// `out.offset` set), or an empty phrase with `*cut` set when the bytes end.
// Kept free of result values so that the hot loops stay in registers.
namespace {
constexpr std::string_view kOk{};
}  // namespace

inline std::string_view Reader::decode_head(Head& out, bool& cut) {
  cut = false;
  if (pos_ == end_) {
    cut = true;
    return kOk;
  }
  out.offset = offset();
  const std::uint8_t initial = *pos_++;
  const std::uint8_t major = initial >> 5;
  const std::uint8_t info = initial & 0x1F;
  switch (major) {
    case 0:
    case 2:
    case 3:
    case 4:
    case 5: {
      static constexpr HeadKind kKinds[] = {HeadKind::unsigned_integer, HeadKind::unsigned_integer,
                                            HeadKind::byte_string,      HeadKind::text,
                                            HeadKind::array,            HeadKind::map};
      out.kind = kKinds[major];
      if (info < 24) {
        out.argument = info;
        return kOk;
      }
      if (info > 27) return phrase::kDefiniteLength;
      static constexpr std::uint64_t kSmallest[] = {24, 256, 65536, std::uint64_t{1} << 32};
      const unsigned size = 1U << (info - 24);
      if (remaining() < size) {
        cut = true;
        return kOk;
      }
      out.argument = load_big_endian(pos_, size);
      pos_ += size;
      if (out.argument < kSmallest[info - 24]) return phrase::kShortestForm;
      return kOk;
    }
    case 7:
      switch (initial) {
        case kFalse:
        case kTrue:
          out.kind = HeadKind::boolean;
          out.argument = initial - kFalse;
          return kOk;
        case kNull:
          out.kind = HeadKind::null;
          out.argument = 0;
          return kOk;
        case kFloat64:
          if (remaining() < 8) {
            cut = true;
            return kOk;
          }
          out.kind = HeadKind::float64;
          out.argument = load_big_endian(pos_, 8);
          pos_ += 8;
          return kOk;
        default:
          return phrase::kSimpleValue;
      }
    default:  // 1: negative integers, 6: tags
      return phrase::kValueOfFormat;
  }
}

Result<Head> Reader::read_head() {
  Head head;
  bool cut;
  const std::string_view fault = decode_head(head, cut);
  if (cut) return truncated();
  if (!fault.empty()) return malformed(head.offset, fault);
  return head;
}

Result<Head> Reader::read_head_of(HeadKind kind, std::string_view expected) {
  TAVRIN_TRY_ASSIGN(const Head head, read_head());
  if (head.kind != kind) return malformed(head.offset, expected);
  return head;
}

Result<void> Reader::enter() {
  if (depth_ >= kMaxDepth) return malformed(offset(), phrase::kNesting);
  ++depth_;
  return {};
}

void Reader::leave() {
  TAVRIN_CHECK(depth_ > 0);
  --depth_;
}

Result<Container> Reader::enter_array() {
  TAVRIN_TRY_ASSIGN(const Head head, read_head_of(HeadKind::array, phrase::kArray));
  TAVRIN_TRY(enter());
  return Container{head.offset, head.argument};
}

Result<Container> Reader::enter_map() {
  TAVRIN_TRY_ASSIGN(const Head head, read_head_of(HeadKind::map, phrase::kMap));
  TAVRIN_TRY(enter());
  return Container{head.offset, head.argument};
}

Result<std::string_view> Reader::read_text_after(const Head& head) {
  TAVRIN_CHECK(head.kind == HeadKind::text);
  if (remaining() < head.argument) return truncated();
  const std::uint8_t* payload = pos_;
  const auto size = static_cast<std::size_t>(head.argument);
  if (!is_well_formed_utf8(std::span(payload, size))) return malformed(offset(), phrase::kUtf8);
  pos_ += size;
  return std::string_view(reinterpret_cast<const char*>(payload), size);
}

Result<void> Reader::skip_value() {
  // Items still to skip in each container this skip entered, outermost first.
  // The depth limit bounds how many there can be.
  std::uint64_t outer[kMaxDepth];
  std::size_t levels = 0;
  std::uint64_t left = 1;  // values still to skip at the current level
  for (;;) {
    while (left == 0) {
      if (levels == 0) return {};
      leave();
      left = outer[--levels];
    }
    --left;
    Head head;
    bool cut;
    const std::string_view fault = decode_head(head, cut);
    if (cut) return truncated();
    if (!fault.empty()) return malformed(head.offset, fault);
    switch (head.kind) {
      case HeadKind::byte_string:
        if (remaining() < head.argument) return truncated();
        pos_ += head.argument;
        break;
      case HeadKind::text: {
        if (remaining() < head.argument) return truncated();
        const auto size = static_cast<std::size_t>(head.argument);
        if (!is_well_formed_utf8(std::span(pos_, size))) return malformed(offset(), phrase::kUtf8);
        pos_ += size;
        break;
      }
      case HeadKind::array:
      case HeadKind::map: {
        TAVRIN_TRY(enter());
        TAVRIN_CHECK(levels < kMaxDepth);
        outer[levels++] = left;
        // A map of more than 2^63 pairs cannot be complete in any input;
        // saturating keeps the count finite and the outcome (Truncated at the
        // first missing item, or an earlier fault) the same.
        if (head.kind == HeadKind::array) {
          left = head.argument;
        } else {
          left = head.argument > UINT64_MAX / 2 ? UINT64_MAX : head.argument * 2;
        }
        break;
      }
      case HeadKind::unsigned_integer:
      case HeadKind::boolean:
      case HeadKind::null:
      case HeadKind::float64:
        break;
    }
  }
}

Result<std::uint64_t> Reader::read_unsigned() {
  TAVRIN_TRY_ASSIGN(const Head head, read_head_of(HeadKind::unsigned_integer, phrase::kUnsigned));
  return head.argument;
}

namespace {
template <class T>
Result<T> unsigned_at_most(Reader& reader, std::uint64_t lowest, std::uint64_t highest,
                           std::string_view expected) {
  TAVRIN_TRY_ASSIGN(const Head head, reader.read_head_of(HeadKind::unsigned_integer, phrase::kUnsigned));
  if (head.argument < lowest || head.argument > highest) return malformed(head.offset, expected);
  return static_cast<T>(head.argument);
}
}  // namespace

Result<std::uint32_t> Reader::read_u32() {
  return unsigned_at_most<std::uint32_t>(*this, 0, UINT32_MAX, phrase::kU32);
}

Result<std::uint16_t> Reader::read_u16() {
  return unsigned_at_most<std::uint16_t>(*this, 0, UINT16_MAX, phrase::kU16);
}

Result<std::uint8_t> Reader::read_u8() {
  return unsigned_at_most<std::uint8_t>(*this, 0, UINT8_MAX, phrase::kU8);
}

Result<std::uint8_t> Reader::read_u8_from_one() {
  return unsigned_at_most<std::uint8_t>(*this, 1, UINT8_MAX, phrase::kU8FromOne);
}

Result<std::uint64_t> Reader::read_pointer() {
  return unsigned_at_most<std::uint64_t>(*this, 1, UINT64_MAX, phrase::kPointer);
}

Result<std::uint16_t> Reader::read_font_weight() {
  return unsigned_at_most<std::uint16_t>(*this, 1, 999, phrase::kFontWeight);
}

Result<bool> Reader::read_flag(std::string_view expected) {
  TAVRIN_TRY_ASSIGN(const std::uint8_t flag, unsigned_at_most<std::uint8_t>(*this, 0, 1, expected));
  return flag == 1;
}

Result<bool> Reader::read_bool() {
  TAVRIN_TRY_ASSIGN(const Head head, read_head_of(HeadKind::boolean, phrase::kBoolean));
  return head.as_bool();
}

Result<double> Reader::read_f64() {
  TAVRIN_TRY_ASSIGN(const Head head, read_head_of(HeadKind::float64, phrase::kF64));
  return head.as_f64();
}

Result<double> Reader::read_finite() {
  TAVRIN_TRY_ASSIGN(const Head head, read_head_of(HeadKind::float64, phrase::kF64));
  if (((head.argument >> 52) & 0x7FF) == 0x7FF) return malformed(head.offset, phrase::kFinite);
  return head.as_f64();
}

Result<double> Reader::read_length() {
  TAVRIN_TRY_ASSIGN(const Head head, read_head_of(HeadKind::float64, phrase::kF64));
  const double value = head.as_f64();
  // -0.0 >= 0.0 holds; NaN fails both comparisons.
  if (!(value >= 0.0 && value <= DBL_MAX)) return malformed(head.offset, phrase::kLength);
  return value;
}

Result<float> Reader::read_f32() {
  TAVRIN_TRY_ASSIGN(const Head head, read_head_of(HeadKind::float64, phrase::kF64));
  const double value = head.as_f64();
  // The range test comes first: converting a double beyond the float range
  // is undefined behaviour.
  if (!(std::fabs(value) <= FLT_MAX)) return malformed(head.offset, phrase::kF32);
  const auto narrow = static_cast<float>(value);
  if (std::bit_cast<std::uint64_t>(static_cast<double>(narrow)) != head.argument) {
    return malformed(head.offset, phrase::kF32);
  }
  return narrow;
}

namespace {
Result<std::int32_t> i32_from(const Head& head) {
  const double value = head.as_f64();
  // NaN and the infinities fail the first test: inf - inf is NaN.
  if (!(value - std::trunc(value) == 0.0) || !(std::fabs(value) < 9007199254740992.0)) {
    return malformed(head.offset, phrase::kWholeNumber);
  }
  if (value < -2147483648.0 || value > 2147483647.0) return malformed(head.offset, phrase::kI32);
  return static_cast<std::int32_t>(value);  // -0.0 reads as 0
}
}  // namespace

Result<std::int32_t> Reader::read_i32() {
  TAVRIN_TRY_ASSIGN(const Head head, read_head_of(HeadKind::float64, phrase::kF64));
  return i32_from(head);
}

Result<std::int32_t> Reader::read_pixel_extent() {
  TAVRIN_TRY_ASSIGN(const Head head, read_head_of(HeadKind::float64, phrase::kF64));
  TAVRIN_TRY_ASSIGN(const std::int32_t value, i32_from(head));
  if (value < 1) return malformed(head.offset, phrase::kPixelExtent);
  return value;
}

Result<std::string_view> Reader::read_text() {
  TAVRIN_TRY_ASSIGN(const Head head, read_head_of(HeadKind::text, phrase::kText));
  return read_text_after(head);
}

Result<std::string> Reader::read_font_family() {
  const std::uint64_t head_offset = offset();
  TAVRIN_TRY_ASSIGN(const std::string_view family, read_text());
  if (family.empty()) return malformed(head_offset, phrase::kFontFamily);
  return std::string(family);
}

Result<std::span<const std::uint8_t>> Reader::read_bytes_view() {
  TAVRIN_TRY_ASSIGN(const Head head, read_head_of(HeadKind::byte_string, phrase::kByteString));
  if (remaining() < head.argument) return truncated();
  const std::span<const std::uint8_t> payload(pos_, static_cast<std::size_t>(head.argument));
  pos_ += head.argument;
  return payload;
}

Result<std::vector<std::uint8_t>> Reader::read_bytes() {
  TAVRIN_TRY_ASSIGN(const auto payload, read_bytes_view());
  return std::vector<std::uint8_t>(payload.begin(), payload.end());
}

Result<std::vector<std::uint8_t>> Reader::read_display_arrangement() {
  const std::uint64_t head_offset = offset();
  TAVRIN_TRY_ASSIGN(const auto payload, read_bytes_view());
  if (payload.empty() || payload.size() > 1024) return malformed(head_offset, phrase::kDisplayArrangement);
  return std::vector<std::uint8_t>(payload.begin(), payload.end());
}

Result<std::vector<std::string>> Reader::read_text_list() {
  return read_list(*this, [](Reader& reader) -> Result<std::string> {
    TAVRIN_TRY_ASSIGN(const std::string_view text, reader.read_text());
    return std::string(text);
  });
}

bool RecordKeys::has(std::uint64_t key) const {
  TAVRIN_CHECK(key < 64);
  return (seen_ >> key) & 1;
}

Result<void> RecordKeys::require(std::uint64_t key, std::string_view expected) const {
  if (!has(key)) return malformed(head_offset_, expected);
  return {};
}

}  // namespace tavrin::drawing_wire::cbor
