#pragma once

// The penalty score by which the encoder chooses a symbol's mask: long runs,
// finder-like patterns, 2x2 blocks of one colour and the distance from half
// dark. Lower is better.

#include <cstdint>
#include <span>

#include "core/qr-symbol/src/standard/modules.h"

namespace tavrin::qr::writing {

// The penalty of one row or column: runs of five or more modules and
// finder-like patterns with four light modules on either side.
[[nodiscard]] std::uint64_t line_penalty(std::span<const std::uint8_t> line);
// 40 for every start of dark, light, dark x3, light, dark with four light
// modules inside the line before or after it.
[[nodiscard]] std::uint64_t finder_like_penalty(std::span<const std::uint8_t> line);
// 3 for every 2x2 square of one colour.
[[nodiscard]] std::uint64_t same_colour_blocks(const QrModuleGrid& grid);

[[nodiscard]] std::uint64_t mask_penalty(const QrModuleGrid& grid);

}  // namespace tavrin::qr::writing
