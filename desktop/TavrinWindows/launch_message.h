#pragma once

// The launch message that the program hands to `tavrin_start`:
// [3, 0, [1, {0: wake window, 1: 0x8001, 2: 0 (product run), 3: 1 (not in
// front)}]]. The wake window is the program's wake eventfd, written whole as
// a CBOR unsigned number.

#include <cstdint>
#include <optional>
#include <vector>

namespace tavrin::desktop {

// The wake message number of the launch.
inline constexpr std::uint32_t kWakeMessage = 0x8001;

// The launch for `wake_fd`; none when the descriptor cannot travel on the
// wire: the wake window is a nonzero number, so 0 and negative descriptors
// are refused.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> encode_launch(int wake_fd);

}  // namespace tavrin::desktop
