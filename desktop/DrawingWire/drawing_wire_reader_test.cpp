#include "desktop/DrawingWire/drawing_wire_reader.h"

#include <gtest/gtest.h>

#include <functional>

#include "desktop/WireBytes/testing/hex.h"

namespace tavrin::desktop::drawing_wire {
namespace {

using testing::hex;
using testing::to_hex;

// Runs `read` over the bytes and returns the fault it raised, if any.
std::optional<DrawingWireFault> fault_of(const std::vector<std::uint8_t>& bytes,
                                         const std::function<void(DrawingWireReader&)>& read) {
  try {
    DrawingWireReader reader(bytes);
    read(reader);
    return std::nullopt;
  } catch (const DrawingWireException& e) {
    return e.fault();
  }
}

DrawingWireFault malformed(std::int32_t at, const char* text) { return Malformed{at, text}; }

TEST(DrawingWireReader, HeadsAreRefusedByTheFormatsRules) {
  struct Case {
    const char* bytes;
    DrawingWireFault fault;
  };
  const Case cases[] = {
      {"18 17", malformed(0, "the shortest form of an integer or a length")},
      {"19 00 FF", malformed(0, "the shortest form of an integer or a length")},
      {"1A 00 00 FF FF", malformed(0, "the shortest form of an integer or a length")},
      {"1B 00 00 00 00 FF FF FF FF", malformed(0, "the shortest form of an integer or a length")},
      {"9F", malformed(0, "a definite length or an integer")},
      {"1C", malformed(0, "a definite length or an integer")},
      {"20", malformed(0, "a value of the format")},
      {"C0", malformed(0, "a value of the format")},
      {"F9 00 00", malformed(0, "false, true, null or a 64-bit float")},
      {"FA 00 00 00 00", malformed(0, "false, true, null or a 64-bit float")},
      {"F7", malformed(0, "false, true, null or a 64-bit float")},
      {"F0", malformed(0, "false, true, null or a 64-bit float")},
      {"", Truncated{0}},
      {"19 01", Truncated{1}},
      {"FB 00 00", Truncated{1}},
      {"62 61", Truncated{1}},
      {"63 61 C3 28", malformed(1, "UTF-8 text")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fault_of(hex(c.bytes), [](DrawingWireReader& r) { r.skip(); }), c.fault) << c.bytes;
  }
  std::uint64_t value = 0;
  EXPECT_EQ(fault_of(hex("18 18"), [&](DrawingWireReader& r) { value = read::unsigned64(r); }), std::nullopt);
  EXPECT_EQ(value, 24u);
}

TEST(DrawingWireReader, AWrongFormIsReportedAfterTheHeadsOwnFaults) {
  // The head is cut short before its form could be compared.
  EXPECT_EQ(fault_of(hex("78"), [](DrawingWireReader& r) { read::unsigned64(r); }), DrawingWireFault(Truncated{1}));
  EXPECT_EQ(fault_of(hex("78 05"), [](DrawingWireReader& r) { read::unsigned64(r); }),
            malformed(0, "the shortest form of an integer or a length"));
  EXPECT_EQ(fault_of(hex("61 61"), [](DrawingWireReader& r) { read::unsigned64(r); }),
            malformed(0, "an unsigned integer"));
  EXPECT_EQ(fault_of(hex("F6"), [](DrawingWireReader& r) { r.read_bool(); }), malformed(0, "a boolean"));
  EXPECT_EQ(fault_of(hex("01"), [](DrawingWireReader& r) { r.read_bytes(); }), malformed(0, "a byte string"));
}

TEST(DrawingWireReader, NestingStopsAtTheHundredTwentyNinthContainer) {
  auto nested = [](int n) {
    std::vector<std::uint8_t> bytes(n, 0x81);
    bytes.push_back(0x00);
    return bytes;
  };
  EXPECT_EQ(fault_of(nested(128), [](DrawingWireReader& r) { r.skip(); }), std::nullopt);
  EXPECT_EQ(fault_of(nested(129), [](DrawingWireReader& r) { r.skip(); }),
            malformed(129, "nesting within the limit of the format"));
  // Entering one by one counts the same way.
  EXPECT_EQ(fault_of(nested(129),
                     [](DrawingWireReader& r) {
                       for (int i = 0; i < 129; ++i) r.enter_array();
                     }),
            malformed(129, "nesting within the limit of the format"));
}

TEST(DrawingWireReader, RecordKeysAscendAndUnknownKeysAreSkippedWithTheirChecks) {
  auto keys_of = [](DrawingWireReader& r) {
    auto record = DrawingWireRecord::read(r);
    std::vector<std::uint64_t> read_keys;
    while (auto key = record.try_read_key(r)) {
      if (*key == 0 || *key == 9) {
        read_keys.push_back(read::unsigned64(r));
      } else {
        r.skip();
      }
    }
    r.finish();
    return read_keys;
  };
  EXPECT_EQ(fault_of(hex("A2 01 00 01 00"), keys_of), malformed(3, "record keys in ascending order"));
  EXPECT_EQ(fault_of(hex("A2 02 00 01 00"), keys_of), malformed(3, "record keys in ascending order"));
  std::vector<std::uint64_t> got;
  EXPECT_EQ(fault_of(hex("A3 00 07 05 82 61 78 F5 09 08"), [&](DrawingWireReader& r) { got = keys_of(r); }),
            std::nullopt);
  EXPECT_EQ(got, (std::vector<std::uint64_t>{7, 8}));
  // The skipped value is checked as it is skipped.
  EXPECT_EQ(fault_of(hex("A3 00 07 05 81 61 FF 09 08"), keys_of), malformed(6, "UTF-8 text"));
}

TEST(DrawingWireReader, Signed32TakesOnlyWholeFloatsInRange) {
  struct Case {
    const char* bytes;
    std::optional<std::int32_t> value;
  };
  const Case cases[] = {
      {"FB 80 00 00 00 00 00 00 00", 0},             // -0.0
      {"FB 41 DF FF FF FF C0 00 00", 2147483647},     // 2147483647.0
      {"FB C1 E0 00 00 00 00 00 00", -2147483647 - 1},
      {"FB 41 E0 00 00 00 00 00 00", std::nullopt},  // 2147483648.0
      {"FB 3F E0 00 00 00 00 00 00", std::nullopt},  // 0.5
      {"FB 7F F8 00 00 00 00 00 00", std::nullopt},  // NaN
      {"FB 7F F0 00 00 00 00 00 00", std::nullopt},  // infinity
      {"FB C1 E0 00 00 00 00 20 00", std::nullopt},  // just below -2^31
  };
  for (const auto& c : cases) {
    std::int32_t got = 99;
    auto fault = fault_of(hex(c.bytes), [&](DrawingWireReader& r) { got = read::signed32(r, "a pixel"); });
    if (c.value) {
      EXPECT_EQ(fault, std::nullopt) << c.bytes;
      EXPECT_EQ(got, *c.value) << c.bytes;
    } else {
      EXPECT_EQ(fault, malformed(0, "a pixel")) << c.bytes;
    }
  }
}

TEST(DrawingWireReader, MillisecondsSaturateAtTheLargestDuration) {
  EXPECT_EQ(read::milliseconds(922337203685477ULL).count(), 9223372036854770000LL);
  EXPECT_EQ(read::milliseconds(922337203685478ULL), Ticks::max());
  EXPECT_EQ(read::milliseconds(UINT64_MAX), Ticks::max());
  EXPECT_EQ(read::milliseconds(0).count(), 0);
}

TEST(DrawingWireReader, AForgedListCountIsTruncatedWithoutAHugeReservation) {
  // 1000 items announced, 10 bytes left: the items that fit are read first.
  auto bytes = hex("99 03 E8 00 01 02 03 04 05 06 07 08 09");
  std::size_t capacity = 0;
  EXPECT_EQ(fault_of(bytes,
                     [&](DrawingWireReader& r) {
                       read::list<std::uint64_t>(r, [&](DrawingWireReader& rr) { return read::unsigned64(rr); });
                     }),
            DrawingWireFault(Truncated{13}));
  auto huge = hex("9B 00 00 00 01 00 00 00 00 00");
  EXPECT_EQ(fault_of(huge,
                     [&](DrawingWireReader& r) {
                       auto l = read::list<std::uint64_t>(r, [&](DrawingWireReader& rr) {
                         return read::unsigned64(rr);
                       });
                       capacity = l.capacity();
                     }),
            DrawingWireFault(Truncated{10}));
  EXPECT_EQ(fault_of(hex("80"),
                     [&](DrawingWireReader& r) {
                       auto l = read::texts(r);
                       EXPECT_TRUE(l.empty());
                       r.finish();
                     }),
            std::nullopt);
}

TEST(DrawingWireReader, PlacesSkipSurplusAndRefuseMissing) {
  auto two = [](DrawingWireReader& r) {
    auto p = DrawingWirePlaces::read(r);
    p.read_unsigned(r);
    p.read_unsigned(r);
    p.close(r);
    r.finish();
  };
  EXPECT_EQ(fault_of(hex("83 01 02 A1 00 61 61"), two), std::nullopt);
  EXPECT_EQ(fault_of(hex("81 01"), two), malformed(0, "an array that holds every place of its form"));
  EXPECT_EQ(fault_of(hex("82 01 02 00"), two), DrawingWireFault(TrailingBytes{3}));
}

TEST(DrawingWireBuffer, WritesShortestHeadsAndGrowsByDoubling) {
  DrawingWireBuffer buffer(4);
  buffer.float64(-0.0);
  EXPECT_EQ(to_hex(buffer.written()), "FB 00 00 00 00 00 00 00 00");
  EXPECT_EQ(buffer.capacity(), 9u);
  buffer.clear();
  buffer.head(0x80, 300);
  buffer.text("");
  buffer.bytes(std::vector<std::uint8_t>{1, 2});
  buffer.boolean(true);
  buffer.boolean(false);
  buffer.null();
  EXPECT_EQ(to_hex(buffer.written()), "99 01 2C 60 42 01 02 F5 F4 F6");
  EXPECT_EQ(buffer.capacity(), 18u);
}

TEST(DrawingWireFault, DescriptionsAndPrintedForms) {
  EXPECT_EQ(description(Truncated{4}), "the byte string ends inside a value: bytes are missing at byte 4");
  EXPECT_EQ(description(Malformed{2, "text"}), "expected text at byte 2");
  EXPECT_EQ(description(UnsupportedVersion{4}), "unsupported drawing wire version 4");
  EXPECT_EQ(description(UnknownKind{85}), "unknown drawing wire kind 85");
  EXPECT_EQ(description(TrailingBytes{6}), "bytes remain after the value at byte 6");
  EXPECT_EQ(to_string(Malformed{2, "text"}), "Malformed { Offset = 2, Expected = text }");
  EXPECT_STREQ(DrawingWireException(UnknownKind{6}).what(), "unknown drawing wire kind 6");
}

}  // namespace
}  // namespace tavrin::desktop::drawing_wire
