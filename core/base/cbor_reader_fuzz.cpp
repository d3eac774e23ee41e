// Fuzz target of the drawing wire's CBOR reader.
//
// Besides "never crash", it checks two properties of the canonical subset:
// every value has exactly one encoding, so whatever the reader accepts the
// writer writes back byte for byte; and a structured walk accepts exactly
// what `skip_value` accepts. It also drives the record, list, union and JSON
// patterns over the same bytes.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "core/base/cbor_reader.h"
#include "core/base/cbor_writer.h"

namespace {

namespace cbor = tavrin::drawing_wire::cbor;
namespace out = tavrin::render::wire::cbor;
using tavrin::drawing_wire::Result;

void require(bool condition) {
  if (!condition) std::abort();
}

// Reads one value with the typed readers and writes it again.
Result<void> copy_value(cbor::Reader& r, out::Output& o) {
  const auto next = r.peek();
  if (!next) return tavrin::drawing_wire::truncated();
  switch (*next >> 5) {
    case 0: {
      TAVRIN_TRY_ASSIGN(const std::uint64_t v, r.read_unsigned());
      out::write_uint(o, v);
      return {};
    }
    case 2: {
      TAVRIN_TRY_ASSIGN(const auto bytes, r.read_bytes_view());
      out::write_bytes(o, bytes);
      return {};
    }
    case 3: {
      TAVRIN_TRY_ASSIGN(const std::string_view text, r.read_text());
      out::write_text(o, text);
      return {};
    }
    case 4: {
      TAVRIN_TRY_ASSIGN(const cbor::Container array, r.enter_array());
      out::write_array_head(o, array.count);
      for (std::uint64_t i = 0; i < array.count; ++i) TAVRIN_TRY(copy_value(r, o));
      r.leave();
      return {};
    }
    case 5: {
      TAVRIN_TRY_ASSIGN(const cbor::Container map, r.enter_map());
      out::write_map_head(o, map.count);
      for (std::uint64_t i = 0; i < map.count; ++i) {
        TAVRIN_TRY(copy_value(r, o));
        TAVRIN_TRY(copy_value(r, o));
      }
      r.leave();
      return {};
    }
    default:
      break;
  }
  if (r.take_null()) {
    out::write_null(o);
    return {};
  }
  if (*next == 0xF4 || *next == 0xF5) {
    TAVRIN_TRY_ASSIGN(const bool flag, r.read_bool());
    out::write_bool(o, flag);
    return {};
  }
  TAVRIN_TRY_ASSIGN(const cbor::Head head, r.read_head());
  require(head.kind == cbor::HeadKind::float64);
  const double value = head.as_f64();
  // The writer turns -0.0 into +0.0 on purpose and may quiet a signalling
  // NaN; those bits are copied as they are.
  if (value != value || head.argument == 0x8000000000000000ULL) {
    o.push_back(0xFB);
    for (int i = 7; i >= 0; --i) o.push_back(static_cast<std::uint8_t>(head.argument >> (8 * i)));
  } else {
    out::write_f64(o, value);
  }
  return {};
}

struct NoJson {
  using Value = int;
  static int null() { return 0; }
  static int boolean(bool) { return 1; }
  static int number(double) { return 2; }
  static int string(std::string_view) { return 3; }
  static int array(std::vector<int>) { return 4; }
  static int object(std::vector<std::pair<std::string, int>>) { return 5; }
};

Result<int> read_patterns(cbor::Reader& r) {
  TAVRIN_TRY_ASSIGN(const cbor::RecordKeys keys, cbor::read_record(r, [&](std::uint64_t key) -> Result<cbor::KeyRead> {
    switch (key) {
      case 0:
        TAVRIN_TRY(r.read_text_list());
        return cbor::KeyRead::read;
      case 1:
        TAVRIN_TRY(cbor::read_json_value<NoJson>(r));
        return cbor::KeyRead::read;
      case 2:
        TAVRIN_TRY(cbor::read_case_set(r, "a case of the test", cbor::cases_below<std::uint8_t>(9)));
        return cbor::KeyRead::read;
      case 3:
        TAVRIN_TRY(cbor::read_union(r, "a case of the test", cbor::UnknownCaseAt::case_number,
                                    [&](std::uint64_t number, cbor::Places& places) -> Result<std::optional<int>> {
                                      if (number > 2) return std::nullopt;
                                      TAVRIN_TRY(places.read(r, &cbor::Reader::read_i32));
                                      TAVRIN_TRY(places.read_optional(r, &cbor::Reader::read_f32));
                                      TAVRIN_TRY(places.read(r, &cbor::Reader::read_font_family));
                                      return 0;
                                    }));
        return cbor::KeyRead::read;
      case 4:
        TAVRIN_TRY(cbor::optional(r, &cbor::Reader::read_display_arrangement));
        return cbor::KeyRead::read;
      case 5:
        TAVRIN_TRY(r.read_pixel_extent());
        return cbor::KeyRead::read;
      default:
        return cbor::KeyRead::unknown;
    }
  }));
  TAVRIN_TRY(keys.require(5, "the key EXTENT of the test"));
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);

  cbor::Reader skipper(bytes);
  const auto skipped = skipper.skip_value();

  cbor::Reader walker(bytes);
  out::Output copy;
  const auto walked = copy_value(walker, copy);
  require(skipped.has_value() == walked.has_value());
  if (walked) {
    require(walker.offset() == skipper.offset());
    require(walker.depth() == 0);
    require(copy.size() == walker.offset());
    require(std::memcmp(copy.data(), data, copy.size()) == 0);
  } else {
    require(!walked.error().display_text().empty());
  }

  cbor::Reader patterns(bytes);
  const auto read = read_patterns(patterns);
  if (!read) require(!read.error().display_text().empty());
  return 0;
}
