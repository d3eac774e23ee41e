#pragma once

// The data codewords of a byte-mode payload for one version and level.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/qr-symbol/src/standard/versions.h"

namespace tavrin::qr::writing {

// The data codewords holding `payload` in byte mode (mode indicator, count,
// bytes, terminator, pad codewords 0xEC 0x11 ...), or nothing when it does
// not fit version v at `level`.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> fit_stream(QrErrorLevel level,
                                                                  std::span<const std::uint8_t> payload,
                                                                  std::uint32_t version);

}  // namespace tavrin::qr::writing
