#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>

#include <qrencode.h>

#include "core/qr-symbol/qr_symbol.h"
#include "core/qr-symbol/src/reading/payload.h"
#include "core/qr-symbol/src/reading/symbol.h"
#include "core/qr-symbol/src/standard/codewords.h"
#include "core/qr-symbol/src/standard/patterns.h"
#include "core/qr-symbol/testing/bit_stream.h"
#include "core/qr-symbol/testing/qr_test_support.h"

namespace tavrin::qr {
namespace {

using reading::decode_payload;
using testing::Bits;
using testing::bytes_of;

QrSegment text(std::string_view s) { return QrSegment{bytes_of(s), QrSegmentKind::Text, 0}; }
QrSegment raw(std::vector<std::uint8_t> b, QrSegmentKind kind = QrSegmentKind::Bytes, std::uint32_t eci = 0) {
  return QrSegment{std::move(b), kind, eci};
}

std::optional<std::vector<QrSegment>> segments_of(const Bits& bits, std::uint32_t version = 1) {
  const auto payload = decode_payload(bits.bytes(), version);
  if (!payload) return std::nullopt;
  EXPECT_FALSE(payload->structured.has_value());
  return payload->segments;
}

TEST(QrPayload, DecodesSegmentsAndJoinsNeighboursOfOneKind) {
  const struct {
    const char* name;
    Bits bits;
    std::vector<QrSegment> segments;
  } cases[] = {
      {"empty stream", Bits(), {}},
      {"terminator first", Bits().put(0, 4).put(0x4, 4).put(1, 8).put('x', 8), {}},
      {"numeric 999 then alphanumeric", Bits().put(1, 4).put(3, 10).put(999, 10).put(2, 4).put(2, 9).put(2024, 11),
       {text("999::")}},
      {"numeric groups of three and two", Bits().put(1, 4).put(5, 10).put(123, 10).put(45, 7), {text("12345")}},
      {"numeric groups of three and one", Bits().put(1, 4).put(4, 10).put(7, 10).put(0, 4), {text("0070")}},
      {"odd alphanumeric", Bits().put(2, 4).put(3, 9).put(10 * 45 + 11, 11).put(44, 6), {text("AB:")}},
      {"bytes on both sides of an ECI header",
       Bits().put(4, 4).put(1, 8).put(0xC3, 8).put(7, 4).put(26, 8).put(4, 4).put(1, 8).put(0xA9, 8)
           .put(4, 4).put(1, 8).put(0x21, 8).put(1, 4).put(1, 10).put(7, 4),
       {raw({0xC3}), raw({0xA9, 0x21}, QrSegmentKind::DesignatedBytes, 26), text("7")}},
      {"ECI of 14 and 21 bits",
       Bits().put(7, 4).put(0b10, 2).put(170, 14).put(4, 4).put(1, 8).put('a', 8).put(7, 4).put(0b110, 3)
           .put(20000, 21).put(4, 4).put(1, 8).put('b', 8),
       {raw({'a'}, QrSegmentKind::DesignatedBytes, 170), raw({'b'}, QrSegmentKind::DesignatedBytes, 20000)}},
      {"counts of zero add nothing", Bits().put(1, 4).put(0, 10).put(4, 4).put(0, 8).put(2, 4).put(1, 9).put(1, 6),
       {text("1")}},
      {"fewer than four bits left end the stream", Bits().put(1, 4).put(2, 10).put(42, 7).put(0b101, 3),
       {text("42")}},
  };
  for (const auto& c : cases) {
    const auto got = segments_of(c.bits);
    ASSERT_TRUE(got.has_value()) << c.name;
    EXPECT_EQ(*got, c.segments) << c.name;
  }
}

TEST(QrPayload, KanjiBecomeShiftJisBytes) {
  const auto got = segments_of(Bits().put(8, 4).put(2, 8).put(0, 13).put(5952, 13));
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, (std::vector<QrSegment>{raw({0x81, 0x40, 0xE0, 0x40}, QrSegmentKind::ShiftJis)}));
}

TEST(QrPayload, MalformedStreamsGiveNothing) {
  const struct {
    const char* name;
    Bits bits;
  } cases[] = {
      {"numeric 1000", Bits().put(1, 4).put(3, 10).put(1000, 10)},
      {"two digits 100", Bits().put(1, 4).put(2, 10).put(100, 7)},
      {"one digit 10", Bits().put(1, 4).put(1, 10).put(10, 4)},
      {"alphanumeric 2025", Bits().put(2, 4).put(2, 9).put(2025, 11)},
      {"alphanumeric 45", Bits().put(2, 4).put(1, 9).put(45, 6)},
      {"kanji 5949", Bits().put(8, 4).put(1, 8).put(5949, 13)},
      {"kanji just below the second range", Bits().put(8, 4).put(1, 8).put(5951, 13)},
      {"ECI prefix 111", Bits().put(7, 4).put(0b111, 3).put(0, 21)},
      {"ECI cut short", Bits().put(7, 4).put(0, 1).put(3, 3)},
      {"structured append later", Bits().put(1, 4).put(1, 10).put(1, 4).put(3, 4).put(0, 16)},
      {"FNC1 first position", Bits().put(5, 4).put(0, 12)},
      {"FNC1 second position", Bits().put(9, 4).put(0, 12)},
      {"count cut short", Bits().put(4, 4).put(1, 4)},
      {"bytes cut short", Bits().put(4, 4).put(2, 8).put('a', 8)},
  };
  for (const auto& c : cases) EXPECT_FALSE(decode_payload(c.bits.bytes(), 1).has_value()) << c.name;
}

TEST(QrPayload, CountWidthsGrowWithTheVersion) {
  // Numeric counts take 10, 12 and 14 bits; bytes 8 then 16.
  const Bits v10 = Bits().put(1, 4).put(1, 12).put(5, 4);
  EXPECT_EQ(*segments_of(v10, 10), (std::vector<QrSegment>{text("5")}));
  EXPECT_EQ(*segments_of(Bits().put(1, 4).put(1, 14).put(5, 4), 27), (std::vector<QrSegment>{text("5")}));
  EXPECT_EQ(*segments_of(Bits().put(4, 4).put(1, 16).put('q', 8), 26), (std::vector<QrSegment>{raw({'q'})}));
  EXPECT_EQ(*segments_of(Bits().put(8, 4).put(1, 12).put(0, 13), 40),
            (std::vector<QrSegment>{raw({0x81, 0x40}, QrSegmentKind::ShiftJis)}));
}

TEST(QrPayload, StructuredAppendHeader) {
  const auto whole = decode_payload(Bits().put(3, 4).put(0, 4).put(15, 4).put(0x5A, 8).put(4, 4).put(1, 8).put('s', 8).bytes(), 1);
  ASSERT_TRUE(whole.has_value());
  EXPECT_EQ(whole->structured, (QrStructuredAppend{0, 16, 0x5A}));
  EXPECT_EQ(whole->segments, (std::vector<QrSegment>{raw({'s'})}));
  EXPECT_FALSE(decode_payload(Bits().put(3, 4).put(3, 4).put(2, 4).put(0, 8).bytes(), 1).has_value());
  EXPECT_FALSE(decode_payload(Bits().put(3, 4).put(0, 4).put(1, 4).bytes(), 1).has_value());
  // A header with no segment is still a payload.
  const auto bare = decode_payload(Bits().put(3, 4).put(1, 4).put(1, 4).put(7, 8).bytes(), 1);
  ASSERT_TRUE(bare.has_value());
  EXPECT_EQ(bare->structured, (QrStructuredAppend{1, 2, 7}));
  EXPECT_TRUE(bare->segments.empty());
}

TEST(QrPayload, TextEncodingOfSegments) {
  using K = QrSegmentKind;
  using E = QrTextEncoding;
  const struct {
    K kind;
    std::uint32_t designator;
    E encoding;
  } cases[] = {
      {K::Text, 0, E::Ascii},           {K::Bytes, 0, E::Utf8},           {K::ShiftJis, 0, E::ShiftJis},
      {K::DesignatedBytes, 1, E::Iso8859_1}, {K::DesignatedBytes, 3, E::Iso8859_1}, {K::DesignatedBytes, 2, E::Unsupported},
      {K::DesignatedBytes, 4, E::Iso8859_2}, {K::DesignatedBytes, 20, E::ShiftJis}, {K::DesignatedBytes, 22, E::Windows1251},
      {K::DesignatedBytes, 25, E::Utf16Be},  {K::DesignatedBytes, 26, E::Utf8},     {K::DesignatedBytes, 27, E::Ascii},
      {K::DesignatedBytes, 170, E::Ascii},   {K::DesignatedBytes, 28, E::Big5},     {K::DesignatedBytes, 29, E::Gb18030},
      {K::DesignatedBytes, 30, E::EucKr},    {K::DesignatedBytes, 0, E::Unsupported},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(reading::segment_text_encoding(c.kind, c.designator), c.encoding)
        << static_cast<int>(c.kind) << "/" << c.designator;
  }
}

// Grids from our encoder.
QrModuleGrid encoded_grid(std::span<const std::uint8_t> payload) {
  const auto symbol = QrSymbolEncoder::encode(payload);
  EXPECT_TRUE(symbol.has_value());
  return testing::grid_of(*symbol);
}

QrModuleGrid transpose(const QrModuleGrid& grid) {
  QrModuleGrid out = grid;
  for (std::uint32_t y = 0; y < grid.side(); ++y) {
    for (std::uint32_t x = 0; x < grid.side(); ++x) out.set(x, y, grid.at(y, x));
  }
  return out;
}

void write_format(QrModuleGrid& grid, const std::array<ModulePoint, 15>& positions, std::uint32_t word) {
  for (std::uint32_t i = 0; i < 15; ++i) grid.set(positions[i].x, positions[i].y, (word >> i) & 1U);
}

TEST(QrSymbolDecoding, ReadsOurSymbolsAndTheirMirrorImages) {
  std::mt19937 random(103);
  for (const std::size_t length : {1, 7, 8, 50, 119, 120, 400, 1273}) {
    const auto payload = testing::random_bytes(random, length);
    const QrModuleGrid grid = encoded_grid(payload);
    const QrPayload expected{{raw(payload)}, std::nullopt};
    EXPECT_EQ(reading::decode_symbol(grid), expected) << length;
    EXPECT_EQ(reading::decode_symbol(transpose(grid)), expected) << length;
  }
}

TEST(QrSymbolDecoding, FallsBackToTheSecondFormatCopy) {
  const auto payload = bytes_of("second copy");
  QrModuleGrid grid = encoded_grid(payload);
  const auto first = standard::format_positions_first();
  const std::uint32_t word = reading::read_format_bits(grid, first);
  const QrPayload expected{{raw(payload)}, std::nullopt};
  // Damaged beyond distance 3: the first copy gives nothing.
  QrModuleGrid damaged = grid;
  write_format(damaged, first, word ^ 0b111100000000000U);
  EXPECT_FALSE(reading::nearest_format(reading::read_format_bits(damaged, first)).has_value());
  EXPECT_EQ(reading::decode_symbol(damaged), expected);
  // A valid but wrong first copy: its codewords fail, the second copy wins.
  QrModuleGrid misled = grid;
  const std::uint32_t value = *reading::nearest_format(word);
  write_format(misled, first, standard::format_code(value ^ 0b00001));
  EXPECT_EQ(reading::decode_symbol(misled), expected);
  // Within distance 3 the nearest code is taken.
  EXPECT_EQ(reading::nearest_format(standard::format_code(9) ^ 0b100010001U), 9u);
  EXPECT_FALSE(reading::nearest_format(standard::format_code(9) ^ 0b1000100010001U).has_value());
}

// Flips every bit of codeword `index` of the symbol's sequence.
void spoil_codeword(QrModuleGrid& grid, std::size_t index) {
  const auto order = standard::data_module_order(grid.version);
  for (std::size_t b = 8 * index; b < 8 * index + 8; ++b) grid.set(order[b].x, order[b].y, grid.at(order[b].x, order[b].y) ^ 1U);
}

TEST(QrSymbolDecoding, CorrectsHalfTheCheckCodewordsOfEveryBlock) {
  std::mt19937 random(11);
  const auto payload = testing::random_bytes(random, 100);  // version 10 at H: 8 blocks of 28 check codewords
  const QrModuleGrid grid = encoded_grid(payload);
  ASSERT_EQ(grid.version, 10u);
  const BlockLayout layout = standard::block_layout(10, QrErrorLevel::H);
  // Where each block's codewords lie in the sequence.
  std::vector<std::vector<std::size_t>> places(layout.blocks);
  const auto visits = standard::block_visiting_order(layout);
  for (std::size_t i = 0; i < visits.size(); ++i) places[visits[i]].push_back(i);
  const QrPayload expected{{raw(payload)}, std::nullopt};
  QrModuleGrid worn = grid;
  for (auto& block : places) {
    std::shuffle(block.begin(), block.end(), random);
    for (std::size_t k = 0; k < layout.ec_per_block / 2; ++k) spoil_codeword(worn, block[k]);
  }
  EXPECT_EQ(reading::decode_symbol(worn), expected);
  spoil_codeword(worn, places[3][layout.ec_per_block / 2]);
  EXPECT_FALSE(reading::decode_symbol(worn).has_value());
}

TEST(QrSymbolDecoding, RefusesGridsOfNoVersion) {
  QrModuleGrid grid = encoded_grid(bytes_of("v"));
  grid.version = 0;
  EXPECT_FALSE(reading::decode_symbol(grid).has_value());
  grid.version = 41;
  EXPECT_FALSE(reading::decode_symbol(grid).has_value());
  // A grid shorter than its side reads light past its end.
  QrModuleGrid cut = encoded_grid(bytes_of("v"));
  cut.modules.resize(100);
  EXPECT_FALSE(reading::decode_symbol(cut).has_value());
}

// Symbols libqrencode writes in the modes our encoder never uses.
QrModuleGrid grid_of_theirs(const QRcode* code) {
  QrModuleGrid grid;
  grid.version = static_cast<std::uint32_t>(code->version);
  grid.modules.resize(static_cast<std::size_t>(code->width) * static_cast<std::size_t>(code->width));
  for (std::size_t i = 0; i < grid.modules.size(); ++i) grid.modules[i] = code->data[i] & 1U;
  return grid;
}

std::vector<std::uint8_t> joined_bytes(const QrPayload& payload) {
  std::vector<std::uint8_t> all;
  for (const auto& s : payload.segments) all.insert(all.end(), s.bytes.begin(), s.bytes.end());
  return all;
}

TEST(QrSymbolDecodingOracle, ReadsLibqrencodesMixedModesAtEveryLevel) {
  const struct {
    const char* text;
    QRencodeMode hint;
    std::vector<QrSegmentKind> kinds;
  } cases[] = {
      {"0123456789012345678901234567890123456789", QR_MODE_8, {QrSegmentKind::Text}},
      {"HTTPS://TAVRIN.EXAMPLE/ROOM/12345678901234", QR_MODE_8, {QrSegmentKind::Text}},
      {"room 12345678901234567890 is ready", QR_MODE_8, {}},
      // Four kanji in Shift JIS.
      {"\x93\x5f\xe4\xaa\x8a\xbf\x8e\x9a", QR_MODE_KANJI, {QrSegmentKind::ShiftJis}},
  };
  for (const QRecLevel level : {QR_ECLEVEL_L, QR_ECLEVEL_M, QR_ECLEVEL_Q, QR_ECLEVEL_H}) {
    for (const auto& c : cases) {
      QRcode* code = QRcode_encodeString(c.text, 0, level, c.hint, 1);
      ASSERT_NE(code, nullptr);
      const auto payload = reading::decode_symbol(grid_of_theirs(code));
      QRcode_free(code);
      ASSERT_TRUE(payload.has_value()) << c.text;
      EXPECT_EQ(joined_bytes(*payload), bytes_of(c.text)) << c.text;
      if (!c.kinds.empty()) {
        std::vector<QrSegmentKind> kinds;
        for (const auto& s : payload->segments) kinds.push_back(s.kind);
        EXPECT_EQ(kinds, c.kinds) << c.text;
      }
    }
  }
}

TEST(QrSymbolDecodingOracle, ReadsLibqrencodesEciDesignators) {
  // Designators of one and two bytes only: libqrencode 4.1.1 writes the
  // three-byte form with the prefix 0 (it ORs in 0xC0000, not 0xC00000), so
  // its symbols for designators from 16384 up are malformed; the three-byte
  // form is covered by the bit-stream cases above.
  for (const unsigned designator : {26U, 170U, 16383U}) {
    QRinput* input = QRinput_new2(0, QR_ECLEVEL_M);
    ASSERT_EQ(QRinput_appendECIheader(input, designator), 0);
    const std::string text = "caf\xc3\xa9";
    ASSERT_EQ(QRinput_append(input, QR_MODE_8, static_cast<int>(text.size()),
                             reinterpret_cast<const unsigned char*>(text.data())), 0);
    QRcode* code = QRcode_encodeInput(input);
    QRinput_free(input);
    ASSERT_NE(code, nullptr);
    const auto payload = reading::decode_symbol(grid_of_theirs(code));
    QRcode_free(code);
    ASSERT_TRUE(payload.has_value()) << designator;
    EXPECT_EQ(payload->segments, (std::vector<QrSegment>{raw(bytes_of(text), QrSegmentKind::DesignatedBytes, designator)}));
  }
}

TEST(QrSymbolDecodingOracle, JoinsLibqrencodesStructuredAppendSets) {
  const std::string text =
      "A structured-append set spreads one message over several symbols; each carries its index, the count and "
      "the parity of the whole message.";
  QRcode_List* list = QRcode_encodeStringStructured(text.c_str(), 2, QR_ECLEVEL_M, QR_MODE_8, 1);
  ASSERT_NE(list, nullptr);
  std::vector<QrPayload> parts;
  std::uint8_t parity = 0;
  for (const char ch : text) parity = static_cast<std::uint8_t>(parity ^ static_cast<std::uint8_t>(ch));
  for (QRcode_List* entry = list; entry != nullptr; entry = entry->next) {
    auto payload = reading::decode_symbol(grid_of_theirs(entry->code));
    ASSERT_TRUE(payload.has_value());
    ASSERT_TRUE(payload->structured.has_value());
    EXPECT_EQ(payload->structured->index, parts.size());
    EXPECT_EQ(payload->structured->parity, parity);
    parts.push_back(std::move(*payload));
  }
  QRcode_List_free(list);
  ASSERT_GT(parts.size(), 2u);
  for (auto& part : parts) EXPECT_EQ(part.structured->count, parts.size());
  // Shuffled, the parts still join in index order.
  std::swap(parts.front(), parts.back());
  const auto messages = reading::join_structured_append(parts);
  ASSERT_EQ(messages.size(), 1u);
  std::vector<std::uint8_t> all;
  for (const auto& s : messages[0].segments) all.insert(all.end(), s.bytes.begin(), s.bytes.end());
  EXPECT_EQ(all, bytes_of(text));
}

}  // namespace
}  // namespace tavrin::qr
