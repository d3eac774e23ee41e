#pragma once

// Two picture rules shared across the core: the ladder of pixel sides in
// which pictures are asked for and cached, and the props that carry a
// picture path resolved at run time with the picture slot each lands in.

#include <cstdint>
#include <string_view>

namespace tavrin::interpreter::picture {

// The largest step of the ladder: 7 × 2^29.
inline constexpr std::uint32_t kLargestSide = 3758096384u;

// 0 for 0; otherwise the first of 4·2^k, 5·2^k, 6·2^k, 7·2^k (k = 0..29, in
// that order) that is at least `side`, and the largest step above it.
[[nodiscard]] std::uint32_t side_step(std::uint32_t side) noexcept;

// 0 for "runtime_path" of "image" or "avatar", 1 for "badge_runtime_path" of
// "avatar", 2 for every other pair (no runtime path).
[[nodiscard]] std::uint8_t runtime_path_slot(std::string_view atom, std::string_view prop) noexcept;

}  // namespace tavrin::interpreter::picture
