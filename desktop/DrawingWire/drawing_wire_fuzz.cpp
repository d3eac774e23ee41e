// Feeds arbitrary bytes to the batch entries and the document reader. Whatever they accept must
// also be accepted by libcbor's cbor_load, as one whole item with nothing left
// over; a refusal must be a fault value, never a crash.

#include <cbor.h>

#include <cstdint>
#include <cstdlib>
#include <span>

#include "desktop/DrawingWire/agent_page_charts.h"
#include "desktop/DrawingWire/drawing_wire_decoder.h"
#include "desktop/DrawingWire/chat_feed_messages.h"
#include "desktop/DrawingWire/figure.h"
#include "desktop/DrawingWire/to_core_writer.h"

using namespace tavrin::desktop::drawing_wire;

namespace {

void expect_libcbor_accepts(const std::uint8_t* data, std::size_t size) {
  cbor_load_result result;
  cbor_item_t* item = cbor_load(data, size, &result);
  if (item == nullptr || result.error.code != CBOR_ERR_NONE || result.read != size) std::abort();
  cbor_decref(&item);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  bool accepted = false;
  if (auto got = DrawingWireDecoder::messages(bytes)) accepted = true;
  if (auto got = DrawingWireDecoder::asked(bytes, answer_forms::launch)) accepted = true;
  if (auto got = DrawingWireDecoder::asked(bytes, answer_forms::clock_text)) accepted = true;
  if (auto got = DrawingWireDecoder::asked(bytes, answer_forms::link_received)) accepted = true;
  if (auto got = DrawingWireDecoder::pure_answer(bytes, answer_forms::running_version)) accepted = true;
  if (auto got = DrawingWireDecoder::asked(bytes, answer_forms::window_opened)) accepted = true;
  if (auto got = DrawingWireDecoder::asked(bytes, answer_forms::chat_feed_open)) accepted = true;
  if (auto got = DrawingWireDecoder::pure_answer(bytes, answer_forms::modal_card_placement)) accepted = true;
  if (auto got = DrawingWireDecoder::asked(bytes, answer_forms::chat_file_stream)) accepted = true;
  if (auto got = DrawingWireDecoder::asked(bytes, answer_forms::chat_file_text_find)) accepted = true;
  if (auto got = DrawingWireDecoder::asked(bytes, answer_forms::report_gesture)) accepted = true;
  if (auto got = DrawingWireDecoder::asked(bytes, answer_forms::picture)) accepted = true;
  if (auto got = DrawingWireDecoder::asked(bytes, answer_forms::update_install)) accepted = true;
  if (auto got = DrawingWireDecoder::asked(bytes, answer_forms::vesk_figure_still_image)) accepted = true;
  if (auto got = DrawingWireDecoder::asked(bytes, answer_forms::vesk_device_for_compositor)) accepted = true;
  if (auto got = DrawingWireDecoder::pure_answer(bytes, answer_forms::chat_bubble_menu_frames)) accepted = true;
  if (auto got = DrawingWireDecoder::pure_answer(bytes, answer_forms::chat_bubble_menu_pressed)) accepted = true;
  if (auto got = DrawingWireDecoder::pure_answer(bytes, answer_forms::agent_page_chart_texts)) accepted = true;
  if (auto got = DrawingWireDecoder::pure_answer(bytes, answer_forms::agent_page_chart_frames)) accepted = true;
  // A chat file's markdown document: one whole value without an envelope.
  if (auto got = read_viewed_document(bytes)) accepted = true;
  if (accepted) expect_libcbor_accepts(data, size);
  return 0;
}
