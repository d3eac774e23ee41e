#pragma once

// The readers of the app kinds of app_kinds.h, for the app group's decoder.

#include <cstdint>
#include <optional>

#include "core/app-binding/drawing_wire/to_core.h"

namespace tavrin::drawing_wire {

// The case of `kind` read from its places, or none when `kind` is not one of
// the kinds of app_kinds.h.
[[nodiscard]] Result<std::optional<ToCore::Case>> decode_app_kinds(std::uint64_t kind, cbor::Reader& reader,
                                                                  cbor::Places& places);

[[nodiscard]] Result<WindowBlockerSet> read_window_blockers(cbor::Reader& reader);
[[nodiscard]] Result<WindowPixelBounds> read_window_pixel_bounds(cbor::Reader& reader);

}  // namespace tavrin::drawing_wire
