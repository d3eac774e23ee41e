#include "core/app-binding/drawing_wire/pure_questions.h"

#include <string>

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
  // TODO: kinds 23, 192 to 195, 216 and 218 (layout and chart geometry), 112
  // (the picture side ladder), 67 (the figure's still) and 129 (agent-page
  // blocks) are answered by their owners once those are built.
  return std::nullopt;
}

}  // namespace tavrin::drawing_wire
