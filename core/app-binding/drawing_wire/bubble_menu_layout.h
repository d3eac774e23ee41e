#pragma once

// Where a chat bubble's menu stands (kind 216) and which of its parts a press
// hit (kind 218): pure functions of the questions' places.

#include <optional>

#include "core/app-binding/drawing_wire/chart_menu_questions.h"

namespace tavrin::drawing_wire::bubble_menu {

// The reactions row and the actions list beside the bubble, within the area;
// none when a coordinate is not finite or a size is negative or not finite.
[[nodiscard]] std::optional<ChatBubbleMenuPlaces> places(const ChatBubbleMenuFrames& question);

// The part a press hit: the message, the card, or the item nearest the
// press's y (the earlier on a tie); none for an unusable frame or y.
[[nodiscard]] std::optional<ChatBubbleMenuPressedPart> pressed(const ChatBubbleMenuPressed& question);

}  // namespace tavrin::drawing_wire::bubble_menu
