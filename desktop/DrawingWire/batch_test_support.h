#pragma once

// Test helper: batches around one message or one answer, and the decoded
// result or refusal of a single message.

#include <string>
#include <variant>

#include "desktop/DrawingWire/drawing_wire_decoder.h"
#include "desktop/WireBytes/testing/cbor_builder.h"

namespace tavrin::desktop::drawing_wire::testing_batches {

using desktop::testing::C;

// [3, 1, [null, [message]]]: the message starts at byte 6; a kind above 23
// takes bytes 7 and 8.
inline C batch(C message) {
  return C::arr({C::u(3), C::u(1), C::arr({C::null(), C::arr({std::move(message)})})});
}
// [3, 1, [[kind, value], []]]: a kind above 23 takes bytes 5 and 6, the value starts at byte 7.
inline C answer(std::uint64_t kind, C value) {
  return C::arr({C::u(3), C::u(1), C::arr({C::arr({C::u(kind), std::move(value)}), C::arr({})})});
}

inline Decoded<ToDrawing> one(C message) {
  auto got = DrawingWireDecoder::messages(batch(std::move(message)).bytes());
  if (!got) return tl::unexpected(got.error());
  return got->at(0);
}

// The sentence of a refused message, "accepted", or the printed fault.
inline std::string refusal(C message) {
  auto got = one(std::move(message));
  if (got) return "accepted";
  const auto* m = std::get_if<Malformed>(&got.error());
  return m == nullptr ? to_string(got.error()) : m->expected;
}

}  // namespace tavrin::desktop::drawing_wire::testing_batches
