// Arbitrary bytes given to the message decoder: a value or a fault, never a
// crash, a hang or a leak.

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/app-binding/drawing_wire/to_core.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto decoded = tavrin::drawing_wire::decode_message(std::span<const std::uint8_t>(data, size));
  if (!decoded) (void)decoded.error().display_text();
  return 0;
}
