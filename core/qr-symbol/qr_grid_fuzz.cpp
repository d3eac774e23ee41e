// Feeds arbitrary module grids, data streams and codeword blocks to the QR
// decoders. The first byte picks the version (1 to 40); the rest is read as a
// data stream, as a block with check codewords, and, bit by bit, as the
// modules of a grid of that version.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/qr-symbol/src/reading/correction.h"
#include "core/qr-symbol/src/reading/payload.h"
#include "core/qr-symbol/src/reading/symbol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavrin::qr;
  if (size < 2) return 0;
  const std::uint32_t version = 1 + data[0] % 40;
  const std::span<const std::uint8_t> rest(data + 1, size - 1);
  (void)reading::decode_payload(rest, version);

  std::vector<std::uint8_t> block(rest.begin(), rest.end());
  (void)reading::correct_block(block, static_cast<std::uint32_t>(rest[0] % 69));

  QrModuleGrid grid;
  grid.version = version;
  const std::size_t side = grid.side();
  grid.modules.assign(side * side, 0);
  for (std::size_t i = 0; i < grid.modules.size() && i / 8 < rest.size(); ++i) {
    grid.modules[i] = (rest[i / 8] >> (7 - i % 8)) & 1U;
  }
  (void)reading::decode_symbol(grid);
  return 0;
}
