// Arbitrary bytes given to the message decoder, as `tavrin_send` does with a
// null handle: a message or a fault, never a crash, a hang or a leak; a pure
// question is answered and its batch written.

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/app-binding/drawing_wire/batch.h"
#include "core/app-binding/drawing_wire/pure_questions.h"
#include "core/app-binding/drawing_wire/to_core.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto decoded = tavrin::drawing_wire::decode_message(std::span<const std::uint8_t>(data, size));
  if (!decoded) {
    (void)decoded.error().display_text();
    return 0;
  }
  if (tavrin::drawing_wire::is_pure_question(decoded->kind())) {
    auto answer = tavrin::drawing_wire::pure_answer(*decoded);
    (void)tavrin::drawing_wire::encode_batch(tavrin::drawing_wire::Batch{std::move(answer), {}});
  }
  return 0;
}
