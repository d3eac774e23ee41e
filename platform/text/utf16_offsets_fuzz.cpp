// Feeds arbitrary bytes to the UTF-16 offset table: after the text is made
// valid, every unit maps to a byte inside the text that maps back to a unit
// no later than it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/text/text_composer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using tavrin::platform::text::Utf16Offsets;
  const std::string text = tavrin::platform::text::valid_utf8(std::string(reinterpret_cast<const char*>(data), size));
  const Utf16Offsets offsets(text);
  for (std::size_t unit = 0; unit <= offsets.units() + 1; ++unit) {
    const std::size_t byte = offsets.byte_of(unit);
    if (byte > text.size() || offsets.unit_of(byte) > unit) std::abort();
  }
  return 0;
}
