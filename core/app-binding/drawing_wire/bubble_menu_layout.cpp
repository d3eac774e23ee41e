#include "core/app-binding/drawing_wire/bubble_menu_layout.h"

#include <algorithm>
#include <cmath>

namespace tavrin::drawing_wire::bubble_menu {
namespace {

constexpr double kBubbleGap = 8;
constexpr double kPieceGap = 6;

bool usable(const PlacementFrame& frame) {
  return std::isfinite(frame.x) && std::isfinite(frame.y) && std::isfinite(frame.width) &&
         std::isfinite(frame.height) && frame.width >= 0 && frame.height >= 0;
}
bool usable(const FaceSize& size) {
  return std::isfinite(size.width) && std::isfinite(size.height) && size.width >= 0 && size.height >= 0;
}

// Clamped to at most `high`, then to at least `low` (which wins when the
// piece is larger than the room).
double clamp_low_wins(double value, double low, double high) { return std::max(std::min(value, high), low); }

ChatBubbleMenuCorner corner(bool bottom, bool trailing) {
  if (bottom) return trailing ? ChatBubbleMenuCorner::bottom_right : ChatBubbleMenuCorner::bottom_left;
  return trailing ? ChatBubbleMenuCorner::top_right : ChatBubbleMenuCorner::top_left;
}

}  // namespace

std::optional<ChatBubbleMenuPlaces> places(const ChatBubbleMenuFrames& question) {
  const PlacementFrame& area = question.first_ground;
  const PlacementFrame& bubble = question.second_ground;
  const FaceSize& reactions = question.palette;
  const FaceSize& actions = question.menu;
  if (!usable(area) || !usable(bubble) || !usable(reactions) || !usable(actions)) return std::nullopt;

  const double top_fit = bubble.y - kBubbleGap - reactions.height;
  const double below = bubble.y + bubble.height + kBubbleGap;
  const double stack = reactions.height + kPieceGap + actions.height;
  const double area_bottom = area.y + area.height;
  double reactions_y = 0;
  double actions_y = 0;
  if (top_fit >= area.y && area_bottom >= below + actions.height) {
    reactions_y = top_fit;
    actions_y = below;
  } else {
    double start = below;
    if (top_fit >= area.y) {
      start = std::max(bubble.y - kBubbleGap - stack, area.y);
    } else if (area_bottom < below + stack) {
      start = area.y;
    }
    reactions_y = clamp_low_wins(start, area.y, area_bottom - stack);
    actions_y = reactions_y + reactions.height + kPieceGap;
  }

  const bool trailing = question.edge == ChatBubbleMenuEdge::second;
  auto x_of = [&](double width) {
    const double x = trailing ? bubble.x + bubble.width - width : bubble.x;
    return clamp_low_wins(x, area.x, area.x + area.width - width);
  };
  const double middle = bubble.y + bubble.height / 2;
  const bool reactions_above = middle > reactions_y + reactions.height / 2;
  const bool actions_above = !(middle <= actions_y + actions.height / 2);
  return ChatBubbleMenuPlaces{
      PlacementFrame{x_of(reactions.width), reactions_y, reactions.width, reactions.height},
      PlacementFrame{x_of(actions.width), actions_y, actions.width, actions.height},
      corner(reactions_above, trailing),
      corner(actions_above, trailing),
  };
}

std::optional<ChatBubbleMenuPressedPart> pressed(const ChatBubbleMenuPressed& question) {
  if (!std::all_of(question.frames.begin(), question.frames.end(), [](const PlacementFrame& f) { return usable(f); })) {
    return std::nullopt;
  }
  using Part = ChatBubbleMenuPressedPart::Case;
  switch (question.press.where) {
    case ChatBubbleMenuPress::Case::message:
      return ChatBubbleMenuPressedPart{Part::message, 0};
    case ChatBubbleMenuPress::Case::card:
      return ChatBubbleMenuPressedPart{Part::card, 0};
    case ChatBubbleMenuPress::Case::at:
      break;
  }
  const double y = question.press.y;
  if (!std::isfinite(y)) return std::nullopt;
  if (question.frames.empty()) return ChatBubbleMenuPressedPart{Part::message, 0};
  std::size_t nearest = 0;
  double nearest_distance = INFINITY;
  for (std::size_t i = 0; i < question.frames.size(); ++i) {
    const PlacementFrame& frame = question.frames[i];
    const double top = frame.y;
    const double bottom = frame.y + frame.height;
    const double distance = y < top ? top - y : y > bottom ? y - bottom : 0;
    if (distance < nearest_distance) {
      nearest = i;
      nearest_distance = distance;
    }
  }
  return ChatBubbleMenuPressedPart{Part::face, static_cast<std::uint32_t>(nearest)};
}

}  // namespace tavrin::drawing_wire::bubble_menu
