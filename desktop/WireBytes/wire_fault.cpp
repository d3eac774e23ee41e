#include "desktop/WireBytes/wire_fault.h"

#include "desktop/WireBytes/overloaded.h"

namespace tavrin::desktop::wire_bytes {

std::string fault_sentence(const WireFault& fault, std::string_view wire) {
  return std::visit(
      Overloaded{
          [](const Truncated& f) {
            return "the byte string ends inside a value: bytes are missing at byte " + std::to_string(f.offset);
          },
          [](const Malformed& f) { return "expected " + f.expected + " at byte " + std::to_string(f.offset); },
          [&](const UnsupportedVersion& f) {
            return "unsupported " + std::string(wire) + " version " + std::to_string(f.version);
          },
          [&](const UnknownKind& f) { return "unknown " + std::string(wire) + " kind " + std::to_string(f.kind); },
          [](const TrailingBytes& f) { return "bytes remain after the value at byte " + std::to_string(f.offset); },
      },
      fault);
}

std::string fault_text(const WireFault& fault) {
  return std::visit(
      Overloaded{
          [](const Truncated& f) { return "Truncated { Offset = " + std::to_string(f.offset) + " }"; },
          [](const Malformed& f) {
            return "Malformed { Offset = " + std::to_string(f.offset) + ", Expected = " + f.expected + " }";
          },
          [](const UnsupportedVersion& f) {
            return "UnsupportedVersion { Version = " + std::to_string(f.version) + " }";
          },
          [](const UnknownKind& f) { return "UnknownKind { Kind = " + std::to_string(f.kind) + " }"; },
          [](const TrailingBytes& f) { return "TrailingBytes { Offset = " + std::to_string(f.offset) + " }"; },
      },
      fault);
}

}  // namespace tavrin::desktop::wire_bytes
