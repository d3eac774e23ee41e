#include "core/base/cbor_reader.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include <cbor.h>
#include <gtest/gtest.h>

#include "core/base/cbor_test_support.h"

namespace tavrin::drawing_wire::cbor {
namespace {

using cbor_test::hex;

// The outcome of a read as one line: "ok:<value>" or the fault's display text.
using Outcome = std::function<std::string(Reader&)>;

std::string show(std::uint64_t v) { return std::to_string(v); }
std::string show(std::int32_t v) { return std::to_string(v); }
std::string show(bool v) { return v ? "true" : "false"; }
std::string show(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}
std::string show(float v) { return show(static_cast<double>(v)); }
std::string show(std::string_view v) { return "\"" + std::string(v) + "\""; }
std::string show(const std::string& v) { return show(std::string_view(v)); }
std::string show(const std::vector<std::uint8_t>& v) { return std::to_string(v.size()) + " bytes"; }
std::string show(const std::vector<std::string>& v) {
  std::string out = "[";
  for (const auto& s : v) out += (out.size() > 1 ? "," : "") + s;
  return out + "]";
}
template <class T>
std::string show(const std::optional<T>& v) {
  return v ? show(*v) : "absent";
}
std::string show(std::uint8_t v) { return std::to_string(v); }
std::string show(std::uint16_t v) { return std::to_string(v); }
std::string show(std::uint32_t v) { return std::to_string(v); }

template <class F>
Outcome outcome_of(F read) {
  return [read](Reader& reader) -> std::string {
    auto result = read(reader);
    if (!result) return result.error().display_text();
    return "ok:" + show(*result);
  };
}

template <class M>
Outcome method(M m) {
  return outcome_of([m](Reader& reader) { return std::invoke(m, reader); });
}

// Runs `read` over `bytes`; a successful read must consume every byte.
std::string run(const Outcome& read, const std::vector<std::uint8_t>& bytes) {
  Reader reader{std::span(bytes)};
  std::string out = read(reader);
  if (out.starts_with("ok:") && !reader.at_end()) out += " (bytes left)";
  return out;
}

struct Case {
  const char* name;
  Outcome read;
  std::vector<std::uint8_t> bytes;
  std::string expected;
};

void run_table(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.read, c.bytes), c.expected) << c.name << " over " << cbor_test::to_hex(c.bytes);
  }
}

std::vector<std::uint8_t> f64_bytes(double value) {
  std::vector<std::uint8_t> out{0xFB};
  const auto bits = std::bit_cast<std::uint64_t>(value);
  for (int i = 7; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
  return out;
}

std::vector<std::uint8_t> cat(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<std::uint8_t> repeat(std::uint8_t byte, std::size_t count) {
  return std::vector<std::uint8_t>(count, byte);
}

TEST(DrawingWireError, DisplayTexts) {
  EXPECT_EQ(Error(Truncated{}).display_text(), "the byte string ends inside a value");
  EXPECT_EQ(Error(Malformed{17, "a boolean"}).display_text(), "expected a boolean at byte 17");
  EXPECT_EQ(Error(UnsupportedVersion{4}).display_text(), "unsupported drawing wire version 4");
  EXPECT_EQ(Error(UnknownKind{227}).display_text(), "unknown drawing wire kind 227");
  EXPECT_EQ(Error(TrailingBytes{18446744073709551615ULL}).display_text(),
            "bytes remain after the value at byte 18446744073709551615");
}

TEST(CborReader, HeadRules) {
  const Outcome skip = outcome_of([](Reader& r) -> Result<std::string_view> {
    TAVRIN_TRY(r.skip_value());
    return std::string_view("done");
  });
  run_table({
      {"empty input", skip, {}, "the byte string ends inside a value"},
      {"23 in the initial byte", skip, hex("17"), "ok:\"done\""},
      {"5 in the 1-byte form", skip, hex("18 05"),
       "expected the shortest form of an integer or a length at byte 0"},
      {"23 in the 1-byte form", skip, hex("18 17"),
       "expected the shortest form of an integer or a length at byte 0"},
      {"24 in the 1-byte form", skip, hex("18 18"), "ok:\"done\""},
      {"255 in the 2-byte form", skip, hex("19 00 FF"),
       "expected the shortest form of an integer or a length at byte 0"},
      {"256 in the 2-byte form", skip, hex("19 01 00"), "ok:\"done\""},
      {"65535 in the 4-byte form", skip, hex("1A 00 00 FF FF"),
       "expected the shortest form of an integer or a length at byte 0"},
      {"65536 in the 4-byte form", skip, hex("1A 00 01 00 00"), "ok:\"done\""},
      {"2^32-1 in the 8-byte form", skip, hex("1B 00 00 00 00 FF FF FF FF"),
       "expected the shortest form of an integer or a length at byte 0"},
      {"2^32 in the 8-byte form", skip, hex("1B 00 00 00 01 00 00 00 00"), "ok:\"done\""},
      {"a long length in a non-shortest form", skip, hex("58 01 00"),
       "expected the shortest form of an integer or a length at byte 0"},
      {"an array count in a non-shortest form", skip, hex("98 00"),
       "expected the shortest form of an integer or a length at byte 0"},
      {"indefinite unsigned", skip, hex("1F"), "expected a definite length or an integer at byte 0"},
      {"indefinite byte string", skip, hex("5F 41 00 FF"),
       "expected a definite length or an integer at byte 0"},
      {"indefinite text", skip, hex("7F"), "expected a definite length or an integer at byte 0"},
      {"indefinite array", skip, hex("9F FF"), "expected a definite length or an integer at byte 0"},
      {"indefinite map", skip, hex("BF FF"), "expected a definite length or an integer at byte 0"},
      {"reserved information 28", skip, hex("1C"), "expected a definite length or an integer at byte 0"},
      {"negative integer", skip, hex("20"), "expected a value of the format at byte 0"},
      {"tag", skip, hex("C0 60"), "expected a value of the format at byte 0"},
      {"undefined", skip, hex("F7"), "expected false, true, null or a 64-bit float at byte 0"},
      {"half float", skip, hex("F9 3C 00"), "expected false, true, null or a 64-bit float at byte 0"},
      {"single float", skip, hex("FA 3F 80 00 00"),
       "expected false, true, null or a 64-bit float at byte 0"},
      {"simple value 0", skip, hex("E0"), "expected false, true, null or a 64-bit float at byte 0"},
      {"simple value in a byte", skip, hex("F8 20"),
       "expected false, true, null or a 64-bit float at byte 0"},
      {"break byte", skip, hex("FF"), "expected false, true, null or a 64-bit float at byte 0"},
      {"cut argument", skip, hex("19 01"), "the byte string ends inside a value"},
      {"cut 8-byte argument", skip, hex("1B 00 00 00 01 00 00 00"), "the byte string ends inside a value"},
      {"cut float", skip, hex("FB 3F F0 00"), "the byte string ends inside a value"},
      {"cut payload", skip, hex("62 61"), "the byte string ends inside a value"},
      {"cut byte string", skip, hex("42 00"), "the byte string ends inside a value"},
      {"missing array item", skip, hex("82 01"), "the byte string ends inside a value"},
      {"missing map value", skip, hex("A1 01"), "the byte string ends inside a value"},
      {"bad text inside an array", skip, hex("82 01 62 C0 80"), "expected UTF-8 text at byte 3"},
      {"an item's fault comes before the missing items", skip, hex("83 01 20"),
       "expected a value of the format at byte 2"},
      {"skipped map keys need no order", skip, hex("A2 61 62 01 61 61 02"), "ok:\"done\""},
      {"skipped map keys may be of any kind", skip, hex("A2 F6 01 FB 00 00 00 00 00 00 00 00 40"),
       "ok:\"done\""},
      {"huge array count", skip, hex("9B FF FF FF FF FF FF FF FF 01"), "the byte string ends inside a value"},
      {"huge map count", skip, hex("BB FF FF FF FF FF FF FF FF 01 02"), "the byte string ends inside a value"},
  });
}

TEST(CborReader, HeadsCarryTheirArgument) {
  const auto bytes = hex("1B 00 00 00 01 00 00 00 00 F5 F4 F6 FB 3F F8 00 00 00 00 00 00 78 18");
  Reader reader{std::span(bytes)};
  auto head = reader.read_head();
  ASSERT_TRUE(head);
  EXPECT_EQ(head->kind, HeadKind::unsigned_integer);
  EXPECT_EQ(head->argument, std::uint64_t{1} << 32);
  EXPECT_EQ(head->offset, 0U);
  head = reader.read_head();
  EXPECT_EQ(head->kind, HeadKind::boolean);
  EXPECT_TRUE(head->as_bool());
  EXPECT_EQ(head->offset, 9U);
  EXPECT_FALSE(reader.read_head()->as_bool());
  EXPECT_EQ(reader.read_head()->kind, HeadKind::null);
  head = reader.read_head();
  EXPECT_EQ(head->kind, HeadKind::float64);
  EXPECT_EQ(head->as_f64(), 1.5);
  head = reader.read_head();
  EXPECT_EQ(head->kind, HeadKind::text);
  EXPECT_EQ(head->argument, 24U);
  EXPECT_EQ(reader.offset(), 23U);
  EXPECT_EQ(reader.remaining(), 0U);
  EXPECT_EQ(reader.total(), 23U);
}

TEST(CborReader, Utf8Validation) {
  struct Utf8Case {
    const char* name;
    std::vector<std::uint8_t> payload;
    bool valid;
  };
  const std::vector<Utf8Case> cases = {
      {"empty", {}, true},
      {"ascii", hex("61 62 63"), true},
      {"two bytes", hex("C3 A9"), true},
      {"three bytes", hex("E2 82 AC"), true},
      {"last before the surrogates", hex("ED 9F BF"), true},
      {"first after the surrogates", hex("EE 80 80"), true},
      {"four bytes", hex("F0 9F 98 80"), true},
      {"highest code point", hex("F4 8F BF BF"), true},
      {"long ascii then multibyte", cat(repeat('a', 17), hex("E2 82 AC")), true},
      {"overlong two bytes C0", hex("C0 80"), false},
      {"overlong two bytes C1", hex("C1 BF"), false},
      {"overlong three bytes", hex("E0 9F BF"), false},
      {"overlong four bytes", hex("F0 8F BF BF"), false},
      {"surrogate", hex("ED A0 80"), false},
      {"above U+10FFFF", hex("F4 90 80 80"), false},
      {"F5 lead byte", hex("F5 80 80 80"), false},
      {"lone continuation", hex("80"), false},
      {"cut sequence", hex("E2 82"), false},
      {"cut after long ascii", cat(repeat('a', 16), hex("C3")), false},
      {"bad second byte", hex("C3 41"), false},
      {"bad third byte", hex("E2 82 41"), false},
      {"FF", hex("FF"), false},
  };
  for (const Utf8Case& c : cases) {
    EXPECT_EQ(is_well_formed_utf8(std::span(c.payload)), c.valid) << c.name;
    // Through read_text the fault names the payload's first byte.
    std::vector<std::uint8_t> bytes{0x78, static_cast<std::uint8_t>(c.payload.size())};
    if (c.payload.size() < 24) bytes = {static_cast<std::uint8_t>(0x60 + c.payload.size())};
    const std::uint64_t payload_offset = bytes.size();
    bytes = cat(bytes, c.payload);
    Reader reader{std::span(bytes)};
    const auto text = reader.read_text();
    if (c.valid) {
      ASSERT_TRUE(text) << c.name;
      EXPECT_EQ(text->size(), c.payload.size());
    } else {
      EXPECT_EQ(text.error(), Error(Malformed{payload_offset, phrase::kUtf8})) << c.name;
    }
  }
}

TEST(CborReader, NestingLimit) {
  // 128 nested arrays decode; a 129th whose head is at offset n fails at n+1.
  auto deepest = cat(repeat(0x81, 127), hex("80"));
  Reader ok_reader{std::span(deepest)};
  EXPECT_TRUE(ok_reader.skip_value());
  EXPECT_EQ(ok_reader.depth(), 0U);

  auto too_deep = cat(repeat(0x81, 128), hex("80"));
  Reader reader{std::span(too_deep)};
  EXPECT_EQ(reader.skip_value().error(), Error(Malformed{129, phrase::kNesting}));

  // A two-byte head: the offset is just after the whole head.
  auto wide = cat(repeat(0x81, 128), hex("98 18"));
  Reader wide_reader{std::span(wide)};
  EXPECT_EQ(wide_reader.skip_value().error(), Error(Malformed{130, phrase::kNesting}));

  // Maps count too, and so do containers the caller entered itself.
  auto maps = cat(repeat(0x81, 126), hex("A1 00 A1 00 80"));
  Reader map_reader{std::span(maps)};
  EXPECT_EQ(map_reader.skip_value().error(), Error(Malformed{131, phrase::kNesting}));

  Reader entered{std::span(deepest)};
  ASSERT_TRUE(entered.enter_array());
  EXPECT_EQ(entered.depth(), 1U);
  EXPECT_TRUE(entered.skip_value());
  entered.leave();
  EXPECT_EQ(entered.depth(), 0U);
}

constexpr std::string_view kFlagPhrase = "a flag of the test";

TEST(CborReader, ValueReaders) {
  const double two_53 = 9007199254740992.0;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const auto display_1024 = cat(hex("59 04 00"), repeat(7, 1024));
  const auto display_1025 = cat(hex("59 04 01"), repeat(7, 1025));
  run_table({
      {"unsigned", method(&Reader::read_unsigned), hex("1B FF FF FF FF FF FF FF FF"), "ok:18446744073709551615"},
      {"unsigned of a bool", method(&Reader::read_unsigned), hex("F5"), "expected an unsigned integer at byte 0"},
      {"u32 max", method(&Reader::read_u32), hex("1A FF FF FF FF"), "ok:4294967295"},
      {"u32 over", method(&Reader::read_u32), hex("1B 00 00 00 01 00 00 00 00"),
       "expected an unsigned integer of 32 bits at byte 0"},
      {"u32 of text", method(&Reader::read_u32), hex("60"), "expected an unsigned integer at byte 0"},
      {"u16 max", method(&Reader::read_u16), hex("19 FF FF"), "ok:65535"},
      {"u16 over", method(&Reader::read_u16), hex("1A 00 01 00 00"),
       "expected an unsigned integer of 16 bits at byte 0"},
      {"u8 max", method(&Reader::read_u8), hex("18 FF"), "ok:255"},
      {"u8 over", method(&Reader::read_u8), hex("19 01 00"), "expected an unsigned integer of 8 bits at byte 0"},
      {"u8 from one", method(&Reader::read_u8_from_one), hex("01"), "ok:1"},
      {"u8 from one of zero", method(&Reader::read_u8_from_one), hex("00"),
       "expected an unsigned integer from 1 to 255 at byte 0"},
      {"u8 from one over", method(&Reader::read_u8_from_one), hex("19 01 00"),
       "expected an unsigned integer from 1 to 255 at byte 0"},
      {"pointer", method(&Reader::read_pointer), hex("1B FF FF FF FF FF FF FF FF"), "ok:18446744073709551615"},
      {"null pointer", method(&Reader::read_pointer), hex("00"),
       "expected the value of a pointer, which is not zero at byte 0"},
      {"flag 0", outcome_of([](Reader& r) { return r.read_flag(kFlagPhrase); }), hex("00"), "ok:false"},
      {"flag 1", outcome_of([](Reader& r) { return r.read_flag(kFlagPhrase); }), hex("01"), "ok:true"},
      {"flag 2", outcome_of([](Reader& r) { return r.read_flag(kFlagPhrase); }), hex("02"),
       "expected a flag of the test at byte 0"},
      {"flag of a bool", outcome_of([](Reader& r) { return r.read_flag(kFlagPhrase); }), hex("F5"),
       "expected an unsigned integer at byte 0"},
      {"bool false", method(&Reader::read_bool), hex("F4"), "ok:false"},
      {"bool true", method(&Reader::read_bool), hex("F5"), "ok:true"},
      {"bool of null", method(&Reader::read_bool), hex("F6"), "expected a boolean at byte 0"},
      {"bool of 1", method(&Reader::read_bool), hex("01"), "expected a boolean at byte 0"},
      {"f64 NaN", method(&Reader::read_f64), f64_bytes(nan), "ok:nan"},
      {"f64 infinity", method(&Reader::read_f64), f64_bytes(-inf), "ok:-inf"},
      {"f64 of unsigned", method(&Reader::read_f64), hex("01"), "expected a 64-bit float at byte 0"},
      {"finite", method(&Reader::read_finite), f64_bytes(-1.5), "ok:-1.5"},
      {"finite of NaN", method(&Reader::read_finite), f64_bytes(nan), "expected a finite number at byte 0"},
      {"finite of infinity", method(&Reader::read_finite), f64_bytes(inf), "expected a finite number at byte 0"},
      {"length +0", method(&Reader::read_length), f64_bytes(0.0), "ok:0"},
      {"length -0", method(&Reader::read_length), f64_bytes(-0.0), "ok:-0"},
      {"length", method(&Reader::read_length), f64_bytes(2.5), "ok:2.5"},
      {"length of the smallest negative subnormal", method(&Reader::read_length),
       hex("FB 80 00 00 00 00 00 00 01"),
       "expected a length: a number that is finite and not negative at byte 0"},
      {"length of infinity", method(&Reader::read_length), f64_bytes(inf),
       "expected a length: a number that is finite and not negative at byte 0"},
      {"length of NaN", method(&Reader::read_length), f64_bytes(nan),
       "expected a length: a number that is finite and not negative at byte 0"},
      {"f32 0.5", method(&Reader::read_f32), f64_bytes(0.5), "ok:0.5"},
      {"f32 of the double 0.1", method(&Reader::read_f32), f64_bytes(0.1),
       "expected a finite number that a 32-bit float holds exactly at byte 0"},
      {"f32 of the float 0.1", method(&Reader::read_f32), f64_bytes(static_cast<double>(0.1F)),
       "ok:0.10000000149011612"},
      {"f32 max", method(&Reader::read_f32), f64_bytes(std::numeric_limits<float>::max()),
       "ok:3.4028234663852886e+38"},
      {"f32 smallest subnormal", method(&Reader::read_f32), f64_bytes(std::ldexp(1.0, -149)),
       "ok:1.4012984643248171e-45"},
      {"f32 beyond the range", method(&Reader::read_f32), f64_bytes(1e300),
       "expected a finite number that a 32-bit float holds exactly at byte 0"},
      {"f32 of infinity", method(&Reader::read_f32), f64_bytes(inf),
       "expected a finite number that a 32-bit float holds exactly at byte 0"},
      {"f32 of NaN", method(&Reader::read_f32), f64_bytes(nan),
       "expected a finite number that a 32-bit float holds exactly at byte 0"},
      {"i32 max", method(&Reader::read_i32), f64_bytes(2147483647.0), "ok:2147483647"},
      {"i32 min", method(&Reader::read_i32), f64_bytes(-2147483648.0), "ok:-2147483648"},
      {"i32 -0", method(&Reader::read_i32), f64_bytes(-0.0), "ok:0"},
      {"i32 over", method(&Reader::read_i32), f64_bytes(2147483648.0),
       "expected a signed integer of 32 bits at byte 0"},
      {"i32 under", method(&Reader::read_i32), f64_bytes(-2147483649.0),
       "expected a signed integer of 32 bits at byte 0"},
      {"i32 of 2^53-1", method(&Reader::read_i32), f64_bytes(two_53 - 1),
       "expected a signed integer of 32 bits at byte 0"},
      {"i32 of 2^53", method(&Reader::read_i32), f64_bytes(two_53),
       "expected a float that holds a whole number below 2^53 in absolute value at byte 0"},
      {"i32 of -2^53", method(&Reader::read_i32), f64_bytes(-two_53),
       "expected a float that holds a whole number below 2^53 in absolute value at byte 0"},
      {"i32 of 1.5", method(&Reader::read_i32), f64_bytes(1.5),
       "expected a float that holds a whole number below 2^53 in absolute value at byte 0"},
      {"i32 of NaN", method(&Reader::read_i32), f64_bytes(nan),
       "expected a float that holds a whole number below 2^53 in absolute value at byte 0"},
      {"i32 of infinity", method(&Reader::read_i32), f64_bytes(inf),
       "expected a float that holds a whole number below 2^53 in absolute value at byte 0"},
      {"i32 of unsigned", method(&Reader::read_i32), hex("05"), "expected a 64-bit float at byte 0"},
      {"pixel extent 1", method(&Reader::read_pixel_extent), f64_bytes(1.0), "ok:1"},
      {"pixel extent 0", method(&Reader::read_pixel_extent), f64_bytes(0.0),
       "expected an extent of at least one pixel at byte 0"},
      {"pixel extent -3", method(&Reader::read_pixel_extent), f64_bytes(-3.0),
       "expected an extent of at least one pixel at byte 0"},
      {"pixel extent 1.5", method(&Reader::read_pixel_extent), f64_bytes(1.5),
       "expected a float that holds a whole number below 2^53 in absolute value at byte 0"},
      {"text", method(&Reader::read_text), hex("63 61 62 63"), "ok:\"abc\""},
      {"text of bytes", method(&Reader::read_text), hex("43 61 62 63"), "expected text at byte 0"},
      {"text with bad UTF-8", method(&Reader::read_text), hex("62 C0 80"), "expected UTF-8 text at byte 1"},
      {"font family", method(&Reader::read_font_family), hex("65 53 65 72 69 66"), "ok:\"Serif\""},
      {"empty font family", method(&Reader::read_font_family), hex("60"),
       "expected the name of a font family at byte 0"},
      {"font family with bad UTF-8", method(&Reader::read_font_family), hex("62 C0 80"),
       "expected UTF-8 text at byte 1"},
      {"font weight 1", method(&Reader::read_font_weight), hex("01"), "ok:1"},
      {"font weight 999", method(&Reader::read_font_weight), hex("19 03 E7"), "ok:999"},
      {"font weight 0", method(&Reader::read_font_weight), hex("00"),
       "expected a font weight from 1 to 999 at byte 0"},
      {"font weight 1000", method(&Reader::read_font_weight), hex("19 03 E8"),
       "expected a font weight from 1 to 999 at byte 0"},
      {"bytes", method(&Reader::read_bytes), hex("43 00 FF 80"), "ok:3 bytes"},
      {"empty bytes", method(&Reader::read_bytes), hex("40"), "ok:0 bytes"},
      {"bytes of text", method(&Reader::read_bytes), hex("61 61"), "expected a byte string at byte 0"},
      {"display arrangement of 1024 bytes", method(&Reader::read_display_arrangement), display_1024,
       "ok:1024 bytes"},
      {"empty display arrangement", method(&Reader::read_display_arrangement), hex("40"),
       "expected a display arrangement: a byte string of 1 to 1024 bytes at byte 0"},
      {"display arrangement of 1025 bytes", method(&Reader::read_display_arrangement), display_1025,
       "expected a display arrangement: a byte string of 1 to 1024 bytes at byte 0"},
      {"text list", method(&Reader::read_text_list), hex("82 61 61 61 62"), "ok:[a,b]"},
      {"empty text list", method(&Reader::read_text_list), hex("80"), "ok:[]"},
      {"text list of a map", method(&Reader::read_text_list), hex("A0"), "expected an array at byte 0"},
      {"text list with a number", method(&Reader::read_text_list), hex("82 61 61 01"), "expected text at byte 3"},
      {"text list cut short", method(&Reader::read_text_list), hex("85 61 61"),
       "the byte string ends inside a value"},
  });
}

TEST(CborReader, OptionalForm) {
  const Outcome text = outcome_of([](Reader& r) { return optional(r, &Reader::read_text); });
  const Outcome number = outcome_of([](Reader& r) { return optional(r, &Reader::read_unsigned); });
  run_table({
      {"null is absent", text, hex("F6"), "ok:absent"},
      {"present", text, hex("61 78"), "ok:\"x\""},
      {"empty input", text, {}, "the byte string ends inside a value"},
      {"wrong kind", number, hex("F5"), "expected an unsigned integer at byte 0"},
      {"present number", number, hex("18 2A"), "ok:42"},
  });
}

TEST(CborReader, PlaceForm) {
  // A body [kind, width, label?]: missing places fail at the body's head.
  const Outcome body = outcome_of([](Reader& r) -> Result<std::string> {
    TAVRIN_TRY_ASSIGN(const Container array, r.enter_array());
    Places places(array.head_offset, array.count);
    TAVRIN_TRY_ASSIGN(const std::uint64_t kind, places.read(r, &Reader::read_unsigned));
    TAVRIN_TRY_ASSIGN(const double width, places.read(r, &Reader::read_length));
    TAVRIN_TRY_ASSIGN(const auto label, places.read_optional(r, &Reader::read_text));
    TAVRIN_TRY(places.skip_rest(r));
    r.leave();
    return show(kind) + "," + show(width) + "," + show(label);
  });
  const auto width = f64_bytes(2.0);
  run_table({
      {"every place", body, cat(cat(hex("83 07"), width), hex("61 78")), "ok:\"7,2,\"x\"\""},
      {"absent label", body, cat(cat(hex("83 07"), width), hex("F6")), "ok:\"7,2,absent\""},
      {"extra places skipped", body, cat(cat(hex("85 07"), width), hex("F6 82 01 02 61 79")),
       "ok:\"7,2,absent\""},
      {"extra place checked", body, cat(cat(hex("84 07"), width), hex("F6 20")),
       "expected a value of the format at byte 12"},
      {"label missing", body, cat(hex("82 07"), width), "expected an array that holds every place of its form at byte 0"},
      {"width missing", body, hex("81 07"), "expected an array that holds every place of its form at byte 0"},
      {"empty body", body, hex("80"), "expected an array that holds every place of its form at byte 0"},
  });
}

// A record as a message decoder would read it: key 0 the family (required),
// key 2 the weight (optional, 400 by default), key 5 the size (required).
struct Typeface {
  std::string family;
  std::uint16_t weight = 400;
  double size = 0;
};

Result<Typeface> read_typeface(Reader& r) {
  Typeface out;
  TAVRIN_TRY_ASSIGN(const RecordKeys keys, read_record(r, [&](std::uint64_t key) -> Result<KeyRead> {
    switch (key) {
      case 0: {
        TAVRIN_TRY_ASSIGN(out.family, r.read_font_family());
        return KeyRead::read;
      }
      case 2: {
        TAVRIN_TRY_ASSIGN(out.weight, r.read_font_weight());
        return KeyRead::read;
      }
      case 5: {
        TAVRIN_TRY_ASSIGN(out.size, r.read_length());
        return KeyRead::read;
      }
      default:
        return KeyRead::unknown;
    }
  }));
  TAVRIN_TRY(keys.require(0, "the key FAMILY of `text_typeface`"));
  TAVRIN_TRY(keys.require(5, "the key SIZE of `text_typeface`"));
  return out;
}

TEST(CborReader, Records) {
  // Wrapped in an array, so that the map's head is at byte 1.
  const Outcome typeface = outcome_of([](Reader& r) -> Result<std::string> {
    TAVRIN_TRY(r.enter_array());
    TAVRIN_TRY_ASSIGN(const Typeface t, read_typeface(r));
    r.leave();
    return t.family + "/" + std::to_string(t.weight) + "/" + show(t.size);
  });
  const std::string size = "05 FB 40 28 00 00 00 00 00 00";  // 5: 12.0
  run_table({
      {"every key", typeface, hex("81 A3 00 61 41 02 19 02 BC" + size), "ok:\"A/700/12\""},
      {"default weight", typeface, hex("81 A2 00 61 41" + size), "ok:\"A/400/12\""},
      {"unknown keys skipped", typeface, hex("81 A4 00 61 41 01 82 F6 A1 61 7A 80 03 40" + size),
       "ok:\"A/400/12\""},
      {"keys 0, 2, 1", typeface, hex("81 A3 00 61 41 02 01 01 01"),
       "expected record keys in ascending order at byte 7"},
      {"key 3 twice", typeface, hex("81 A3 00 61 41 03 01 03 01"),
       "expected record keys in ascending order at byte 7"},
      {"unknown key with bad UTF-8", typeface, hex("81 A2 00 61 41 03 62 C0 80"), "expected UTF-8 text at byte 7"},
      {"text key", typeface, hex("81 A1 61 61 01"), "expected an unsigned integer at byte 2"},
      {"lowest missing key first", typeface, hex("81 A1 02 01"),
       "expected the key FAMILY of `text_typeface` at byte 1"},
      {"second required key missing", typeface, hex("81 A1 00 61 41"),
       "expected the key SIZE of `text_typeface` at byte 1"},
      {"empty record", typeface, hex("81 A0"), "expected the key FAMILY of `text_typeface` at byte 1"},
      {"known key's value checked", typeface, hex("81 A2 00 60" + size),
       "expected the name of a font family at byte 3"},
      {"not a map", typeface, hex("81 80"), "expected a map at byte 1"},
      {"cut record", typeface, hex("81 A3 00 61 41"), "the byte string ends inside a value"},
  });
}

enum class Tint : std::uint8_t { red, green, blue };

TEST(CborReader, ListsEnumsAndSets) {
  constexpr std::string_view kTintPhrase = "a case of tint";
  const Outcome bytes_list = outcome_of([](Reader& r) -> Result<std::string> {
    TAVRIN_TRY_ASSIGN(const auto list, read_list(r, &Reader::read_u8));
    std::string out;
    for (const auto v : list) out += std::to_string(v) + ";";
    return out;
  });
  const Outcome tint = outcome_of([&](Reader& r) -> Result<std::uint64_t> {
    TAVRIN_TRY_ASSIGN(const Tint t, read_enum(r, kTintPhrase, cases_below<Tint>(3)));
    return static_cast<std::uint64_t>(t);
  });
  const Outcome tints = outcome_of([&](Reader& r) -> Result<std::string> {
    TAVRIN_TRY_ASSIGN(const auto set, read_case_set(r, kTintPhrase, cases_below<Tint>(3)));
    std::string out;
    for (const auto t : set) out += std::to_string(static_cast<int>(t)) + ";";
    return out;
  });
  run_table({
      {"list", bytes_list, hex("83 01 18 FF 00"), "ok:\"1;255;0;\""},
      {"empty list", bytes_list, hex("80"), "ok:\"\""},
      {"list item out of range", bytes_list, hex("82 01 19 01 00"), "expected an unsigned integer of 8 bits at byte 2"},
      {"list of a huge count", bytes_list, hex("9B 7F FF FF FF FF FF FF FF 01"),
       "the byte string ends inside a value"},
      {"enum", tint, hex("02"), "ok:2"},
      {"enum outside its cases", tint, hex("03"), "expected a case of tint at byte 0"},
      {"enum of a bool", tint, hex("F4"), "expected an unsigned integer at byte 0"},
      {"set", tints, hex("82 00 02"), "ok:\"0;2;\""},
      {"empty set", tints, hex("80"), "ok:\"\""},
      {"set out of order", tints, hex("83 00 02 01"), "expected a set in ascending case number order at byte 3"},
      {"set with a repeat", tints, hex("82 02 02"), "expected a set in ascending case number order at byte 2"},
      {"set outside its cases", tints, hex("82 01 07"), "expected a case of tint at byte 2"},
  });
}

// A union: case 0 without fields, case 1 with a u32 and a text.
struct Target {
  std::uint64_t number;
  std::uint32_t id = 0;
  std::string name;
};

Outcome union_reader(UnknownCaseAt at) {
  return outcome_of([at](Reader& r) -> Result<std::string> {
    TAVRIN_TRY(r.enter_array());  // the union's array head is at byte 1
    TAVRIN_TRY_ASSIGN(
        const Target t,
        read_union(r, "a report target", at, [&](std::uint64_t number, Places& places) -> Result<std::optional<Target>> {
          switch (number) {
            case 0:
              return Target{0, 0, {}};
            case 1: {
              Target t{1, 0, {}};
              TAVRIN_TRY_ASSIGN(t.id, places.read(r, &Reader::read_u32));
              TAVRIN_TRY_ASSIGN(const std::string_view name, places.read(r, &Reader::read_text));
              t.name = name;
              return t;
            }
            default:
              return std::nullopt;
          }
        }));
    r.leave();
    return std::to_string(t.number) + ":" + std::to_string(t.id) + ":" + t.name;
  });
}

TEST(CborReader, Unions) {
  const Outcome at_number = union_reader(UnknownCaseAt::case_number);
  const Outcome at_head = union_reader(UnknownCaseAt::union_head);
  run_table({
      {"case without fields", at_number, hex("81 81 00"), "ok:\"0:0:\""},
      {"case with fields", at_number, hex("81 83 01 05 61 78"), "ok:\"1:5:x\""},
      {"extra items skipped", at_number, hex("81 85 01 05 61 78 F6 81 00"), "ok:\"1:5:x\""},
      {"extra items checked", at_number, hex("81 84 01 05 61 78 61 FF"), "expected UTF-8 text at byte 7"},
      {"empty union array", at_number, hex("81 80"), "expected an array that holds every place of its form at byte 1"},
      {"missing field", at_number, hex("81 82 01 05"),
       "expected an array that holds every place of its form at byte 1"},
      {"unknown case at its number", at_number, hex("81 81 09"), "expected a report target at byte 2"},
      {"unknown case at the array", at_head, hex("81 81 09"), "expected a report target at byte 1"},
      {"case number of text", at_number, hex("81 81 60"), "expected an unsigned integer at byte 2"},
      {"not an array", at_number, hex("81 A0"), "expected an array at byte 1"},
  });
}

TEST(CborReader, JsonValues) {
  using cbor_test::TestJson;
  const Outcome json = outcome_of([](Reader& r) -> Result<std::string> {
    TAVRIN_TRY_ASSIGN(const TestJson::Value v, read_json_value<TestJson>(r));
    return v.printed;
  });
  run_table({
      {"scalars", json, cat(hex("84 F6 F5 63 61 62 63"), f64_bytes(-2.5)), "ok:\"[null,true,\"abc\",-2.5]\""},
      {"keys b then aa", json, hex("A2 61 62 F4 62 61 61 80"), "ok:\"{b:false,aa:[]}\""},
      {"keys aa then b", json, hex("A2 62 61 61 F4 61 62 F5"),
       "expected map keys in the order of their encoded bytes at byte 5"},
      {"keys a then a", json, hex("A2 61 61 F4 61 61 F5"),
       "expected map keys in the order of their encoded bytes at byte 4"},
      {"keys b then a", json, hex("A2 61 62 F4 61 61 F5"),
       "expected map keys in the order of their encoded bytes at byte 4"},
      {"empty key first", json, hex("A2 60 F4 61 61 F5"), "ok:\"{:false,a:true}\""},
      {"unsigned integer", json, hex("82 F6 05"), "expected a JSON value at byte 2"},
      {"byte string", json, hex("41 00"), "expected a JSON value at byte 0"},
      {"negative integer", json, hex("20"), "expected a value of the format at byte 0"},
      {"unsigned key", json, hex("A1 01 F6"), "expected text at byte 1"},
      {"key with bad UTF-8", json, hex("A1 61 FF F6"), "expected UTF-8 text at byte 2"},
      {"string with a cut sequence", json, hex("81 62 ED A0"), "expected UTF-8 text at byte 2"},
      {"string cut short", json, hex("81 63 61"), "the byte string ends inside a value"},
      {"string with a surrogate", json, hex("81 63 ED A0 80"), "expected UTF-8 text at byte 2"},
      {"empty input", json, {}, "the byte string ends inside a value"},
      {"nested", json, hex("A1 61 78 A1 61 79 81 F5"), "ok:\"{x:{y:[true]}}\""},
  });
  // The nesting limit holds for JSON values too.
  auto too_deep = cat(repeat(0x81, 128), hex("80"));
  Reader reader{std::span(too_deep)};
  EXPECT_EQ(read_json_value<TestJson>(reader).error(), Error(Malformed{129, phrase::kNesting}));
}

// Bytes written by Python's cbor2 in canonical mode read back correctly.
TEST(CborReaderCross, ReadsCbor2CanonicalBytes) {
  const auto bytes = cbor_test::python_hex_bytes(R"(
import cbor2
value = [3, 0, [17, 23, 24, 255, 256, 65535, 65536, 2**32 - 1, 2**32, 2**64 - 1,
         "h\u00e9llo \u20ac \U0001F600", "x" * 300, b"\x00\xff", True, False, None,
         {0: 1, 2: [], 24: "y", 1000: {}}, [[[]]]]]
print(cbor2.dumps(value, canonical=True).hex())
)");
  ASSERT_FALSE(bytes.empty());
  Reader r{std::span(bytes)};
  ASSERT_TRUE(r.enter_array());
  EXPECT_EQ(*r.read_unsigned(), 3U);
  EXPECT_EQ(*r.read_unsigned(), 0U);
  auto body = r.enter_array();
  ASSERT_TRUE(body);
  EXPECT_EQ(body->count, 18U);
  for (const std::uint64_t expected : {17ULL, 23ULL, 24ULL, 255ULL, 256ULL, 65535ULL, 65536ULL, 4294967295ULL,
                                       4294967296ULL, 18446744073709551615ULL}) {
    EXPECT_EQ(*r.read_unsigned(), expected);
  }
  EXPECT_EQ(*r.read_text(), "h\u00e9llo \u20ac \U0001F600");
  EXPECT_EQ(*r.read_text(), std::string(300, 'x'));
  EXPECT_EQ(*r.read_bytes(), (std::vector<std::uint8_t>{0x00, 0xFF}));
  EXPECT_TRUE(*r.read_bool());
  EXPECT_FALSE(*r.read_bool());
  EXPECT_FALSE(*optional(r, &Reader::read_unsigned));
  std::vector<std::uint64_t> keys;
  ASSERT_TRUE(read_record(r, [&](std::uint64_t key) -> Result<KeyRead> {
    keys.push_back(key);
    return KeyRead::unknown;
  }));
  EXPECT_EQ(keys, (std::vector<std::uint64_t>{0, 2, 24, 1000}));
  EXPECT_TRUE(r.skip_value());
  r.leave();
  r.leave();
  EXPECT_TRUE(r.at_end());
}

// cbor2 writes floats in their shortest form when canonical (refused) and as
// 8 bytes otherwise (accepted).
TEST(CborReaderCross, Cbor2Floats) {
  const auto bytes = cbor_test::python_hex_bytes(R"(
import cbor2
print(cbor2.dumps([1.5, -0.0, 1e300, 0.1]).hex())
print(cbor2.dumps(1.5, canonical=True).hex())
print(cbor2.dumps(0.1, canonical=True).hex())
)");
  // First the long-form array (4 floats, 37 bytes), then F9 3E 00, then FB ..
  ASSERT_EQ(bytes.size(), 37U + 3U + 9U);
  Reader r{std::span(bytes)};
  ASSERT_TRUE(r.enter_array());
  EXPECT_EQ(*r.read_f64(), 1.5);
  EXPECT_TRUE(std::signbit(*r.read_f64()));
  EXPECT_EQ(*r.read_f64(), 1e300);
  EXPECT_EQ(*r.read_f64(), 0.1);
  r.leave();
  EXPECT_EQ(r.read_f64().error(), Error(Malformed{37, phrase::kSimpleValue}));
}

// Bytes written by libcbor's encoders read back correctly.
TEST(CborReaderCross, ReadsLibcborBytes) {
  std::vector<std::uint8_t> buffer(256);
  std::size_t at = 0;
  auto put = [&](std::size_t written) {
    ASSERT_GT(written, 0U);
    at += written;
  };
  unsigned char* b = buffer.data();
  put(cbor_encode_map_start(3, b + at, buffer.size() - at));
  put(cbor_encode_uint(0, b + at, buffer.size() - at));
  put(cbor_encode_string_start(5, b + at, buffer.size() - at));
  std::memcpy(b + at, "label", 5);
  at += 5;
  put(cbor_encode_uint(7, b + at, buffer.size() - at));
  put(cbor_encode_double(-12.25, b + at, buffer.size() - at));
  put(cbor_encode_uint(300, b + at, buffer.size() - at));
  put(cbor_encode_array_start(2, b + at, buffer.size() - at));
  put(cbor_encode_uint(70000, b + at, buffer.size() - at));
  put(cbor_encode_bool(true, b + at, buffer.size() - at));
  buffer.resize(at);

  Reader r{std::span(buffer)};
  std::string label;
  double x = 0;
  std::uint64_t big = 0;
  bool flag = false;
  const auto keys = read_record(r, [&](std::uint64_t key) -> Result<KeyRead> {
    switch (key) {
      case 0: {
        TAVRIN_TRY_ASSIGN(label, r.read_text());
        return KeyRead::read;
      }
      case 7: {
        TAVRIN_TRY_ASSIGN(x, r.read_finite());
        return KeyRead::read;
      }
      case 300: {
        TAVRIN_TRY(r.enter_array());
        TAVRIN_TRY_ASSIGN(big, r.read_unsigned());
        TAVRIN_TRY_ASSIGN(flag, r.read_bool());
        r.leave();
        return KeyRead::read;
      }
      default:
        return KeyRead::unknown;
    }
  });
  ASSERT_TRUE(keys) << keys.error();
  EXPECT_EQ(label, "label");
  EXPECT_EQ(x, -12.25);
  EXPECT_EQ(big, 70000U);
  EXPECT_TRUE(flag);
  EXPECT_TRUE(r.at_end());
}

}  // namespace
}  // namespace tavrin::drawing_wire::cbor
