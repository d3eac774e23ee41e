#include "core/app-binding/drawing_wire/pure_questions.h"

#include <string>

#include "core/interpreter/src/readers/placement.h"
#include "core/interpreter/src/runtime/instance/picture_side.h"

namespace tavrin::drawing_wire {

std::optional<ToCoreAnswer> pure_answer(const ToCore& message) {
  if (message.get_if<RunningVersion>()) {
    return ToCoreAnswer(204, OptionalTextAnswer{std::string(kRunningVersion)});
  }
  if (message.get_if<ChatReactionPalette>()) {
    return ToCoreAnswer(203, TextListAnswer{chat_reaction_palette()});
  }
  if (message.get_if<PictureSideBound>()) {
    return ToCoreAnswer(113, U32Answer{kPictureSideBound});
  }
  if (const auto* side = message.get_if<ImagePixelSide>()) {
    // A side of 0 asks for no picture.
    const std::uint32_t step = interpreter::picture::side_step(side->side);
    return ToCoreAnswer(112, OptionalU32Answer{step == 0 ? std::nullopt : std::optional<std::uint32_t>(step)});
  }
  if (const auto* card = message.get_if<ModalCardPlacement>()) {
    return ToCoreAnswer(
        23, ModalPlacesAnswer{interpreter::placement::modal_card_places(card->bounds, card->head, card->body,
                                                                        card->foot)});
  }
  if (const auto* column = message.get_if<CenteredColumnPartFrames>()) {
    return ToCoreAnswer(194, ColumnPlacesAnswer{interpreter::placement::centered_column_frames(
                                 column->frame, column->header, column->content, column->footer,
                                 column->numbers, column->column_height)});
  }
  if (const auto* column = message.get_if<CenteredColumnPartFittingHeight>()) {
    return ToCoreAnswer(195, F64Answer{interpreter::placement::centered_column_fitting_height(
                                 column->frame_width, column->header, column->content, column->footer,
                                 column->numbers, column->column_height)});
  }
  // TODO: kinds 192, 193, 216 and 218 (chart and bubble-menu geometry), 67
  // (the figure's still) and 129 (agent-page blocks) are answered by their
  // owners once those are built.
  return std::nullopt;
}

}  // namespace tavrin::drawing_wire
