#pragma once

// Test helper: runs one decoder over bytes that must be read whole.

#include <ostream>
#include <variant>
#include <vector>

#include "desktop/RenderWire/render_decoders.h"

namespace tavrin::desktop::render_wire {

template <class F>
auto read_whole(const std::vector<std::uint8_t>& bytes, F&& read)
    -> std::variant<decltype(read(std::declval<RenderWireReader&>())), RenderWireFault> {
  try {
    RenderWireReader reader(bytes);
    auto value = read(reader);
    reader.finish();
    return value;
  } catch (const RenderWireException& e) {
    return e.fault();
  }
}

template <class V>
std::optional<RenderWireFault> fault_of(const V& result) {
  if (const auto* f = std::get_if<RenderWireFault>(&result)) return *f;
  return std::nullopt;
}

inline void PrintTo(const RenderWireFault& fault, std::ostream* out) { *out << to_string(fault); }

inline RenderWireFault malformed(std::int32_t at, const char* text) { return Malformed{at, text}; }

}  // namespace tavrin::desktop::render_wire
