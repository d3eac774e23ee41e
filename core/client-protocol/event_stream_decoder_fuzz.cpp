// Feeds arbitrary bytes to the event-stream line decoder, then to the event
// stream machine as received chunks, checking the decoder's limits hold.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/client-protocol/event_stream_decoder.h"
#include "core/client-protocol/event_stream_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavrin::client_protocol;
  EventStreamDecoder decoder;
  for (std::size_t i = 0; i < size; ++i) {
    const DecodeResult result = decoder.push_byte(data[i]);
    if (const auto* event = std::get_if<StreamEvent>(&result)) {
      if (event->data.size() > kEventStreamMaxDataBytes) std::abort();
      if (event->name.size() > kEventStreamMaxNameBytes) std::abort();
    }
  }
  if (const auto& hint = decoder.retry_hint(); hint && !(*hint >= 0)) std::abort();

  EventStreamMachine machine;
  (void)machine.step(stream_input::Open{}, 1.0);
  (void)machine.step(stream_input::ConnectAnswered{machine.generation(), 200, 0}, 1.0);
  // Split the input in two chunks at a place the input itself chooses.
  const std::size_t cut = size == 0 ? 0 : data[0] % (size + 1);
  (void)machine.step(stream_input::Received{machine.generation(), std::vector<std::uint8_t>(data, data + cut)}, 1.0);
  (void)machine.step(
      stream_input::Received{machine.generation(), std::vector<std::uint8_t>(data + cut, data + size)}, 1.0);
  return 0;
}
