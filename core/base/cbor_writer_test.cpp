#include "core/base/cbor_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include <cbor.h>
#include <gtest/gtest.h>

#include "core/base/cbor_reader.h"
#include "core/base/cbor_test_support.h"
#include "core/base/panic.h"

namespace tavrin::render::wire::cbor {
namespace {

using cbor_test::hex;
using cbor_test::to_hex;
namespace reader = drawing_wire::cbor;

template <class F>
std::string written(F write) {
  Output out;
  write(out);
  return to_hex(out);
}

TEST(CborWriter, UnsignedIntegersInShortestForm) {
  const std::vector<std::pair<std::uint64_t, const char*>> cases = {
      {0, "00"},
      {23, "17"},
      {24, "18 18"},
      {255, "18 ff"},
      {256, "19 01 00"},
      {65535, "19 ff ff"},
      {65536, "1a 00 01 00 00"},
      {4294967295ULL, "1a ff ff ff ff"},
      {4294967296ULL, "1b 00 00 00 01 00 00 00 00"},
      {18446744073709551615ULL, "1b ff ff ff ff ff ff ff ff"},
  };
  for (const auto& [value, bytes] : cases) {
    EXPECT_EQ(written([&](Output& out) { write_uint(out, value); }), bytes) << value;
  }
  // The same shortest form for every major type.
  EXPECT_EQ(written([](Output& out) { write_array_head(out, 24); }), "98 18");
  EXPECT_EQ(written([](Output& out) { write_map_head(out, 2); }), "a2");
  EXPECT_EQ(written([](Output& out) { write_head(out, 7, 20); }), "f4");
}

TEST(CborWriter, TextsBytesFloatsAndSimpleValues) {
  EXPECT_EQ(written([](Output& out) { write_text(out, ""); }), "60");
  // The longest text whose length fits the initial byte, and the shortest
  // that needs a length byte.
  const std::string text23(23, 'q');
  EXPECT_EQ(written([&](Output& out) { write_text(out, text23); }), "77 " + to_hex(Output(23, 'q')));
  const std::string text24(24, 'q');
  EXPECT_EQ(written([&](Output& out) { write_text(out, text24); }), "78 18 " + to_hex(Output(24, 'q')));
  // Three characters in six bytes: the length counts bytes.
  EXPECT_EQ(written([](Output& out) { write_text(out, "\u00e9\u00e8\u00e0"); }), "66 c3 a9 c3 a8 c3 a0");
  const std::uint8_t raw[] = {0x00, 0xFF};
  EXPECT_EQ(written([&](Output& out) { write_bytes(out, raw); }), "42 00 ff");
  EXPECT_EQ(written([](Output& out) { write_bytes(out, {}); }), "40");
  EXPECT_EQ(written([](Output& out) { write_f64(out, -0.0); }), "fb 00 00 00 00 00 00 00 00");
  EXPECT_EQ(written([](Output& out) { write_f64(out, 1.0); }), "fb 3f f0 00 00 00 00 00 00");
  EXPECT_EQ(written([](Output& out) { write_f64(out, 0.5); }), "fb 3f e0 00 00 00 00 00 00");
  EXPECT_EQ(written([](Output& out) { write_f64(out, -1e300); }), "fb fe 37 e4 3c 88 00 75 9c");
  EXPECT_EQ(written([](Output& out) { write_f64(out, std::numeric_limits<double>::infinity()); }),
            "fb 7f f0 00 00 00 00 00 00");
  EXPECT_EQ(written([](Output& out) {
              write_bool(out, false);
              write_bool(out, true);
              write_null(out);
            }),
            "f4 f5 f6");
}

// A record of `n` keys 0..n-1, each with the value 1.
Output record_of(std::uint64_t n) {
  Output out;
  auto record = RenderRecordWriter::begin(out);
  for (std::uint64_t key = 0; key < n; ++key) write_uint(record.key(key), 1);
  record.finish();
  return out;
}

TEST(RenderRecordWriter, HeadPatchedForTheCount) {
  EXPECT_EQ(to_hex(record_of(0)), "a0");
  EXPECT_EQ(to_hex(record_of(1)), "a1 00 01");
  const Output r23 = record_of(23);
  EXPECT_EQ(r23[0], 0xB7);
  EXPECT_EQ(r23.size(), 1U + 23 * 2);
  const Output r24 = record_of(24);
  EXPECT_EQ(to_hex(Output(r24.begin(), r24.begin() + 4)), "b8 18 00 01");
  EXPECT_EQ(r24.size(), 2U + 24 * 2);
  const Output r300 = record_of(300);
  EXPECT_EQ(to_hex(Output(r300.begin(), r300.begin() + 5)), "b9 01 2c 00 01");
  const Output r65536 = record_of(65536);
  EXPECT_EQ(to_hex(Output(r65536.begin(), r65536.begin() + 7)), "ba 00 01 00 00 00 01");

  // Every one reads back as a record with all its keys and nothing left.
  for (const Output* bytes : {&r23, &r24, &r300, &r65536}) {
    reader::Reader r{std::span(*bytes)};
    std::uint64_t expected_key = 0;
    const auto keys = reader::read_record(r, [&](std::uint64_t key) -> reader::Result<reader::KeyRead> {
      EXPECT_EQ(key, expected_key++);
      TAVRIN_TRY_ASSIGN(const std::uint64_t value, r.read_unsigned());
      EXPECT_EQ(value, 1U);
      return reader::KeyRead::read;
    });
    ASSERT_TRUE(keys) << keys.error();
    EXPECT_TRUE(r.at_end());
  }
}

TEST(RenderRecordWriter, PatchingMovesEverythingWrittenAfterThePlaceholder) {
  // A record inside an array, after a sibling; a long record moves only
  // its own bytes, not the sibling before it.
  Output out;
  write_array_head(out, 2);
  write_text(out, "before");
  auto record = RenderRecordWriter::begin(out);
  for (std::uint64_t key = 0; key < 30; ++key) {
    auto nested = RenderRecordWriter::begin(record.key(key));
    write_text(nested.key(3), "v");
    nested.finish();
  }
  record.finish();
  reader::Reader r{std::span(out)};
  ASSERT_TRUE(r.enter_array());
  EXPECT_EQ(*r.read_text(), "before");
  const auto head = r.read_head();
  ASSERT_TRUE(head);
  EXPECT_EQ(head->kind, reader::HeadKind::map);
  EXPECT_EQ(head->argument, 30U);
  EXPECT_EQ(head->offset, 8U);
}

TEST(RenderRecordWriter, OptionalValues) {
  Output out;
  auto record = RenderRecordWriter::begin(out);
  record.optional_f64(1, std::nullopt);
  record.optional_text(2, std::nullopt);
  EXPECT_EQ(record.count(), 0U);
  record.finish();
  EXPECT_EQ(to_hex(out), "a0");

  out.clear();
  auto present = RenderRecordWriter::begin(out);
  present.optional_f64(1, -0.0);
  present.optional_text(2, "ab");
  present.finish();
  EXPECT_EQ(to_hex(out), "a2 01 fb 00 00 00 00 00 00 00 00 02 62 61 62");
}

TEST(RenderRecordWriter, EmptyNestedRecordLeavesNothing) {
  Output out;
  auto record = RenderRecordWriter::begin(out);
  write_uint(record.key(0), 5);
  record.optional_record(1, [](RenderRecordWriter& nested) { nested.optional_f64(0, std::nullopt); });
  EXPECT_EQ(record.count(), 1U);
  // Key 1 was not taken: it may still be written.
  record.optional_record(1, [](RenderRecordWriter& nested) { nested.optional_f64(4, 2.0); });
  record.optional_record(2, [](RenderRecordWriter&) {});
  record.finish();
  EXPECT_EQ(to_hex(out), "a2 00 05 01 a1 04 fb 40 00 00 00 00 00 00 00");
}

void install_stderr_hook() {
  static_cast<void>(base::install_panic_hook([](std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fputc('\n', stderr);
  }));
}

TEST(RenderRecordWriterDeathTest, KeysOutOfOrderPanic) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const char* kText = "a record's keys are written in ascending order, each once";
  EXPECT_DEATH(
      {
        install_stderr_hook();
        Output out;
        auto record = RenderRecordWriter::begin(out);
        write_uint(record.key(5), 0);
        write_uint(record.key(5), 0);
      },
      kText);
  EXPECT_DEATH(
      {
        install_stderr_hook();
        Output out;
        auto record = RenderRecordWriter::begin(out);
        write_uint(record.key(5), 0);
        write_uint(record.key(4), 0);
      },
      kText);
  // The first key may be 0, but only once.
  EXPECT_DEATH(
      {
        install_stderr_hook();
        Output out;
        auto record = RenderRecordWriter::begin(out);
        write_uint(record.key(0), 0);
        write_uint(record.key(0), 0);
      },
      kText);
  // Keys 0, 1, 5 are fine.
  Output out;
  auto record = RenderRecordWriter::begin(out);
  for (const std::uint64_t key : {0, 1, 5}) write_null(record.key(key));
  record.finish();
  EXPECT_EQ(to_hex(out), "a3 00 f6 01 f6 05 f6");
}

TEST(CborWriter, CanonicalTextKeyOrder) {
  std::vector<std::string> keys = {"z", "ab", "aa", "", "\xC3\xA9", "b"};
  std::sort(keys.begin(), keys.end(), canonical_key_less);
  EXPECT_EQ(keys, (std::vector<std::string>{"", "b", "z", "aa", "ab", "\xC3\xA9"}));
  // The order is that of the keys' encoded bytes.
  for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
    Output a;
    Output b;
    write_text(a, keys[i]);
    write_text(b, keys[i + 1]);
    EXPECT_LT(a, b) << keys[i] << " before " << keys[i + 1];
  }
}

// A render-like record written by the writer, as cbor2 and libcbor see it.
Output sample_batch() {
  Output out;
  write_array_head(out, 3);
  write_uint(out, 28);
  write_uint(out, 3);
  auto node = RenderRecordWriter::begin(out);
  write_uint(node.key(0), 4294967296ULL);
  write_text(node.key(1), "t\u00eate \u20ac");
  write_f64(node.key(2), -0.0);
  write_f64(node.key(3), 1.5);
  auto& props = node.key(24);
  write_map_head(props, 2);
  write_text(props, "z");
  write_bool(props, true);
  write_text(props, "aa");
  write_null(props);
  auto& children = node.key(300);
  write_array_head(children, 2);
  write_uint(children, 7);
  const std::uint8_t payload[] = {1, 2, 3};
  write_bytes(children, payload);
  node.finish();
  return out;
}

TEST(CborWriterCross, Cbor2DecodesOurBytes) {
  int status = -1;
  const std::string out = cbor_test::run_python(R"(
import sys, cbor2
data = open(sys.argv[1], 'rb').read()
value = cbor2.loads(data)
print(repr(value))
# Everything but the floats is already in cbor2's canonical form.
print(cbor2.dumps(value[2][24], canonical=True).hex())
)",
                                                sample_batch(), &status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_EQ(out,
            "[28, 3, {0: 4294967296, 1: 't\u00eate \u20ac', 2: 0.0, 3: 1.5, 24: {'z': True, 'aa': None}, "
            "300: [7, b'\\x01\\x02\\x03']}]\n"
            "a2617af5626161f6\n");
}

TEST(CborWriterCross, LibcborReadsAndRewritesTheSameBytes) {
  const Output bytes = sample_batch();
  cbor_load_result result;
  cbor_item_t* item = cbor_load(bytes.data(), bytes.size(), &result);
  ASSERT_NE(item, nullptr);
  ASSERT_EQ(result.error.code, CBOR_ERR_NONE);
  EXPECT_EQ(result.read, bytes.size());
  ASSERT_TRUE(cbor_isa_array(item));
  EXPECT_EQ(cbor_array_size(item), 3U);
  unsigned char* rewritten = nullptr;
  std::size_t rewritten_capacity = 0;
  const std::size_t length = cbor_serialize_alloc(item, &rewritten, &rewritten_capacity);
  // libcbor keeps the widths it read, so a canonical input comes back the same.
  EXPECT_EQ(to_hex(Output(rewritten, rewritten + length)), to_hex(bytes));
  std::free(rewritten);
  cbor_decref(&item);
}

TEST(CborWriterCross, RoundTripThroughOurReader) {
  const Output bytes = sample_batch();
  reader::Reader r{std::span(bytes)};
  ASSERT_TRUE(r.enter_array());
  EXPECT_EQ(*r.read_unsigned(), 28U);
  EXPECT_EQ(*r.read_unsigned(), 3U);
  std::string label;
  double zero = 1;
  float half = 0;
  std::vector<std::string> prop_keys;
  const auto keys = reader::read_record(r, [&](std::uint64_t key) -> reader::Result<reader::KeyRead> {
    switch (key) {
      case 1: {
        TAVRIN_TRY_ASSIGN(label, r.read_text());
        return reader::KeyRead::read;
      }
      case 2: {
        TAVRIN_TRY_ASSIGN(zero, r.read_length());
        return reader::KeyRead::read;
      }
      case 3: {
        TAVRIN_TRY_ASSIGN(half, r.read_f32());
        return reader::KeyRead::read;
      }
      case 24: {
        struct Keys {
          using Value = int;
          static int null() { return 0; }
          static int boolean(bool) { return 0; }
          static int number(double) { return 0; }
          static int string(std::string_view) { return 0; }
          static int array(std::vector<int>) { return 0; }
          static int object(std::vector<std::pair<std::string, int>>) { return 0; }
        };
        // Parsed as JSON: the text keys must be in canonical order.
        reader::Reader copy = r;
        TAVRIN_TRY(reader::read_json_value<Keys>(r));
        TAVRIN_TRY_ASSIGN(const reader::Container map, copy.enter_map());
        for (std::uint64_t i = 0; i < map.count; ++i) {
          TAVRIN_TRY_ASSIGN(const std::string_view k, copy.read_text());
          prop_keys.emplace_back(k);
          TAVRIN_TRY(copy.skip_value());
        }
        return reader::KeyRead::read;
      }
      default:
        return reader::KeyRead::unknown;
    }
  });
  ASSERT_TRUE(keys) << keys.error();
  r.leave();
  EXPECT_TRUE(r.at_end());
  EXPECT_EQ(label, "t\u00eate \u20ac");
  EXPECT_EQ(zero, 0.0);
  EXPECT_FALSE(std::signbit(zero));
  EXPECT_EQ(half, 1.5F);
  EXPECT_EQ(prop_keys, (std::vector<std::string>{"z", "aa"}));
  EXPECT_TRUE(keys->has(24));
  EXPECT_FALSE(keys->has(4));
}

}  // namespace
}  // namespace tavrin::render::wire::cbor
