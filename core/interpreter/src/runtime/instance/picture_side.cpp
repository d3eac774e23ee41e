#include "core/interpreter/src/runtime/instance/picture_side.h"

namespace tavrin::interpreter::picture {

std::uint32_t side_step(std::uint32_t side) noexcept {
  if (side == 0) return 0;
  for (unsigned k = 0; k < 30; ++k) {
    for (std::uint64_t base = 4; base <= 7; ++base) {
      const std::uint64_t step = base << k;
      if (step >= side) return static_cast<std::uint32_t>(step);
    }
  }
  return kLargestSide;
}

std::uint8_t runtime_path_slot(std::string_view atom, std::string_view prop) noexcept {
  if (prop == "runtime_path" && (atom == "image" || atom == "avatar")) return 0;
  if (prop == "badge_runtime_path" && atom == "avatar") return 1;
  return 2;
}

}  // namespace tavrin::interpreter::picture
