#pragma once

// The small writing and reading steps that the feature groups' encoders and
// decoders share.

#include <cstdint>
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

inline Result<std::string> read_owned_text(cbor::Reader& reader) {
  TAVRIN_TRY_ASSIGN(const std::string_view text, reader.read_text());
  return std::string(text);
}

}  // namespace tavrin::drawing_wire::wire
