#pragma once

// Composes the update window's content from the updater's state, with the
// texts in the user's language.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/app-binding/drawing_wire/feature_drawing.h"

namespace tavrin::drawing_wire {

// Writes a byte count for the progress label (the updater's count formatter).
using ByteCountText = std::function<std::string(std::uint64_t)>;

[[nodiscard]] UpdateWindowContent update_window_content(const UpdaterState& state, std::uint8_t language,
                                                        const ByteCountText& byte_count);

// The key of the failure text shown for a failure's cause word; causes with
// no text of their own show the general failure text.
[[nodiscard]] std::string_view update_failure_key(std::string_view cause);

}  // namespace tavrin::drawing_wire
