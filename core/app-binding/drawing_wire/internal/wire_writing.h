#pragma once

// The small writing and reading steps that the feature groups' encoders and
// decoders share.

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app-binding/drawing_wire/chat_blocks.h"
#include "core/base/cbor_reader.h"
#include "core/base/cbor_writer.h"

namespace tavrin::drawing_wire::wire {

namespace out_cbor = render::wire::cbor;
using Output = out_cbor::Output;
using Record = out_cbor::RenderRecordWriter;

// The head of a union case with `places` places after its case number.
inline void case_head(Output& out, std::uint64_t places, std::uint64_t case_number) {
  out_cbor::write_array_head(out, places + 1);
  out_cbor::write_uint(out, case_number);
}

inline void optional_text(Output& out, const std::optional<std::string>& text) {
  if (text) {
    out_cbor::write_text(out, *text);
  } else {
    out_cbor::write_null(out);
  }
}

inline void texts(Output& out, const std::vector<std::string>& values) {
  out_cbor::write_array_head(out, values.size());
  for (const std::string& value : values) out_cbor::write_text(out, value);
}

// A flag key, written (as true) only when the flag is set.
inline void flag(Record& record, std::uint64_t key, bool set) {
  if (set) out_cbor::write_bool(record.key(key), true);
}

// [window, instance, node or null].
inline void origin(Output& out, const ChatFileOrigin& origin) {
  out_cbor::write_array_head(out, 3);
  out_cbor::write_uint(out, origin.window);
  out_cbor::write_uint(out, origin.instance);
  if (origin.node) {
    out_cbor::write_uint(out, *origin.node);
  } else {
    out_cbor::write_null(out);
  }
}

// One place of a message or union case, in its wire form: a number, a flag,
// a float, a text, an optional text, a list of texts, a byte string or a
// chat file's origin.
template <std::unsigned_integral T>
inline void place(Output& out, T value) {
  if constexpr (std::same_as<T, bool>) {
    out_cbor::write_bool(out, value);
  } else {
    out_cbor::write_uint(out, value);
  }
}
inline void place(Output& out, double value) { out_cbor::write_f64(out, value); }
inline void place(Output& out, std::string_view text) { out_cbor::write_text(out, text); }
inline void place(Output& out, const std::string& text) { out_cbor::write_text(out, text); }
inline void place(Output& out, const std::optional<std::string>& text) { optional_text(out, text); }
inline void place(Output& out, const std::vector<std::string>& values) { texts(out, values); }
inline void place(Output& out, const std::vector<std::uint8_t>& bytes) { out_cbor::write_bytes(out, bytes); }
inline void place(Output& out, const ChatFileOrigin& from) { origin(out, from); }

template <class... Places>
void places(Output& out, const Places&... values) {
  (place(out, values), ...);
}

// A union case or message kind written whole: [case, places...].
template <class... Places>
void message(Output& out, std::uint64_t case_number, const Places&... values) {
  case_head(out, sizeof...(Places), case_number);
  places(out, values...);
}

// A tuple of places: [places...].
template <class... Places>
void tuple(Output& out, const Places&... values) {
  out_cbor::write_array_head(out, sizeof...(Places));
  places(out, values...);
}

// A record of texts under the keys 0, 1, 2, ... in order.
inline void text_record(Output& out, std::initializer_list<std::string_view> values) {
  Record record = Record::begin(out);
  std::uint64_t key = 0;
  for (std::string_view value : values) out_cbor::write_text(record.key(key++), value);
  record.finish();
}

inline Result<std::string> read_owned_text(cbor::Reader& reader) {
  TAVRIN_TRY_ASSIGN(const std::string_view text, reader.read_text());
  return std::string(text);
}

}  // namespace tavrin::drawing_wire::wire
