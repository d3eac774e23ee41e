#pragma once

// A sampled module grid decoded into its payload: format information,
// unmasking, codewords, block correction and the payload's bit stream; a
// mirror-image symbol is read through the transposed grid. Also the version
// information of large symbols read straight from the picture. Pure; any
// thread.

#include <array>
#include <cstdint>
#include <optional>

#include "core/qr-symbol/src/reading/binary.h"
#include "core/qr-symbol/src/reading/payload.h"
#include "core/qr-symbol/src/reading/perspective.h"
#include "core/qr-symbol/src/standard/modules.h"

namespace tavrin::qr::reading {

[[nodiscard]] std::optional<QrPayload> decode_symbol(const QrModuleGrid& grid);
[[nodiscard]] std::optional<QrPayload> decode_with_format(const QrModuleGrid& grid);
// Bit i is the module at the i-th position, 1 when dark.
[[nodiscard]] std::uint32_t read_format_bits(const QrModuleGrid& grid, const std::array<ModulePoint, 15>& positions);
// The 5-bit value whose format code lies nearest `word`, within distance 3.
[[nodiscard]] std::optional<std::uint32_t> nearest_format(std::uint32_t word);
[[nodiscard]] std::optional<QrPayload> decode_codewords(const QrModuleGrid& grid, QrErrorLevel level,
                                                        std::uint32_t mask);
// The version information of a symbol of provisional version v, sampled
// through `transform`; the top-right block first, then the bottom-left one.
[[nodiscard]] std::optional<std::uint32_t> read_version(std::uint32_t version, const QrLabelImage& image,
                                                        const QrTransform& transform);

}  // namespace tavrin::qr::reading
