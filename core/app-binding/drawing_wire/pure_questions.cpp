#include "core/app-binding/drawing_wire/pure_questions.h"

#include <algorithm>
#include <string>

#include "core/app-binding/drawing_wire/bubble_menu_layout.h"
#include "core/app-binding/drawing_wire/chart_layout.h"
#include "core/app-binding/drawing_wire/page_block_reading.h"
#include "core/interpreter/src/readers/placement.h"
#include "core/interpreter/src/runtime/instance/picture_side.h"
#include "core/vesk-render/renderer.h"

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
  if (const auto* page = message.feature_if<TryAgentPageBlocks>()) {
    return ToCoreAnswer(129, FeatureAnswer{PageBlocksAnswer{page_reading::decode_page(
                                 page->blocks, page_reading::page_context(page->control_values, page->control_path))}});
  }
  if (const auto* chart = message.feature_if<AgentPageChartTexts>()) {
    return ToCoreAnswer(192, FeatureAnswer{PageChartTextsAnswer{page_chart::texts(chart->plot, chart->width)}});
  }
  if (const auto* chart = message.feature_if<AgentPageChartFrames>()) {
    return ToCoreAnswer(
        193, FeatureAnswer{PageChartFramesAnswer{page_chart::frames(chart->plot, chart->width, chart->face_sizes)}});
  }
  if (const auto* menu = message.feature_if<ChatBubbleMenuFrames>()) {
    return ToCoreAnswer(216, FeatureAnswer{ChatBubbleMenuPlacesAnswer{bubble_menu::places(*menu)}});
  }
  if (const auto* menu = message.feature_if<ChatBubbleMenuPressed>()) {
    return ToCoreAnswer(218, FeatureAnswer{ChatBubbleMenuPressedAnswer{bubble_menu::pressed(*menu)}});
  }
  if (const auto* figure = message.feature_if<VeskUnassignedImage>()) {
    // The placeholder is never drawn above the core's picture side bound, so
    // no side on the wire makes the core hold more than one 64 MiB picture
    // per edge; the desktop scales the picture into its square anyway.
    const auto picture = vesk_render::unassigned_still(std::min(figure->side, kPictureSideBound));
    return ToCoreAnswer(67, FeatureAnswer{StillImageAnswer{
                                StillImageAnswer::Image{picture->width, picture->height, picture->rgba}}});
  }
  return std::nullopt;
}

}  // namespace tavrin::drawing_wire
