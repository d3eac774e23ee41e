// Arbitrary bytes given to the message decoder, as `tavrin_send` does with a
// null handle: a message or a fault, never a crash, a hang or a leak; a pure
// question is answered and its batch written.

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/app-binding/drawing_wire/batch.h"
#include "core/app-binding/drawing_wire/page_block_reading.h"
#include "core/app-binding/drawing_wire/pure_questions.h"
#include "core/app-binding/drawing_wire/to_core.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto decoded = tavrin::drawing_wire::decode_message(std::span<const std::uint8_t>(data, size));
  if (!decoded) {
    (void)decoded.error().display_text();
    return 0;
  }
  // Placeholder stills are cached for the process's life, one per edge; the
  // large ones would only fill the fuzzer's memory, so they are answered in
  // the unit tests alone.
  if (const auto* still = decoded->feature_if<tavrin::drawing_wire::VeskUnassignedImage>()) {
    if (still->side > 64) return 0;
  }
  // A stood page's pictures are listed from its blocks as the app core does.
  if (const auto* stood = decoded->feature_if<tavrin::drawing_wire::TryAgentPagePicturesStood>()) {
    (void)tavrin::drawing_wire::page_reading::pictures(stood->blocks, {});
  }
  if (tavrin::drawing_wire::is_pure_question(decoded->kind())) {
    auto answer = tavrin::drawing_wire::pure_answer(*decoded);
    (void)tavrin::drawing_wire::encode_batch(tavrin::drawing_wire::Batch{std::move(answer), {}});
  }
  return 0;
}
