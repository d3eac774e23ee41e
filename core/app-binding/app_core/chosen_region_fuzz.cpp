// The chosen region reader over file bytes another program may have written:
// it answers none or two upper-case ASCII letters, and never fails otherwise.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/app-binding/app_core/chosen_region.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto region = tavrin::app_core::chosen_region_of(std::string_view(reinterpret_cast<const char*>(data), size));
  if (region) {
    if (region->size() != 2) std::abort();
    for (const char c : *region) {
      if (c < 'A' || c > 'Z') std::abort();
    }
  }
  return 0;
}
