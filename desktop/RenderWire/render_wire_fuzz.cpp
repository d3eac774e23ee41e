// Feeds arbitrary bytes to the render wire's only entry. Whatever it accepts
// must also be accepted by libcbor's cbor_load as one whole item with nothing
// left over; a refusal must be a fault value, never a crash.

#include <cbor.h>

#include <cstdint>
#include <cstdlib>
#include <span>

#include "desktop/RenderWire/render_decoders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto got = tavrin::desktop::render_wire::RenderWireDecoder::decode(std::span(data, size));
  if (got) {
    cbor_load_result result;
    cbor_item_t* item = cbor_load(data, size, &result);
    if (item == nullptr || result.error.code != CBOR_ERR_NONE || result.read != size) std::abort();
    cbor_decref(&item);
  }
  return 0;
}
