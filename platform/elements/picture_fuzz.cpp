// Feeds arbitrary bytes to both picture decoders: every input gives a
// picture or a failure.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/elements/element.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> bytes(data, size);
  (void)tavrin::platform::elements::decode_picture(bytes);
  (void)tavrin::platform::elements::decode_svg(bytes, 16, 16, 1.0);
  return 0;
}
