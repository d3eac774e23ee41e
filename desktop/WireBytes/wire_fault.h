#pragma once

// The faults of the desktop's wire readers. Both wires fault alike; only the
// sentences name the wire ("drawing wire", "render wire").

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace tavrin::desktop::wire_bytes {

struct Truncated {
  std::int32_t offset = 0;
  bool operator==(const Truncated&) const = default;
};
struct Malformed {
  std::int32_t offset = 0;
  std::string expected;
  bool operator==(const Malformed&) const = default;
};
struct UnsupportedVersion {
  std::uint64_t version = 0;
  bool operator==(const UnsupportedVersion&) const = default;
};
struct UnknownKind {
  std::uint64_t kind = 0;
  bool operator==(const UnknownKind&) const = default;
};
struct TrailingBytes {
  std::int32_t offset = 0;
  bool operator==(const TrailingBytes&) const = default;
};
using WireFault = std::variant<Truncated, Malformed, UnsupportedVersion, UnknownKind, TrailingBytes>;

// The sentence of a fault, e.g. "expected text at byte 3"; `wire` names the
// wire in the version and kind sentences.
std::string fault_sentence(const WireFault& fault, std::string_view wire);
// The printed form, e.g. "Malformed { Offset = 3, Expected = text }".
std::string fault_text(const WireFault& fault);

}  // namespace tavrin::desktop::wire_bytes
