#include "core/app-binding/drawing_wire/bubble_menu_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tavrin::drawing_wire::bubble_menu {
namespace {

using Corner = ChatBubbleMenuCorner;

ChatBubbleMenuFrames menu_at(PlacementFrame bubble, ChatBubbleMenuEdge edge = ChatBubbleMenuEdge::first) {
  // An area 400 wide and 600 high; a reactions row of 200 × 40 and an actions
  // list of 160 × 200.
  return ChatBubbleMenuFrames{PlacementFrame{0, 0, 400, 600}, bubble, FaceSize{200, 40}, FaceSize{160, 200}, edge};
}

TEST(BubbleMenuLayout, PiecesStandBesideTheBubble) {
  struct Case {
    const char* name;
    ChatBubbleMenuFrames question;
    ChatBubbleMenuPlaces places;
  };
  const std::vector<Case> cases = {
      // Room above for the reactions and below for the actions.
      {"around", menu_at({20, 200, 100, 50}),
       {{20, 152, 200, 40}, {20, 258, 160, 200}, Corner::bottom_left, Corner::top_left}},
      // Near the top: both stack below the bubble.
      {"stacked below", menu_at({20, 10, 100, 50}),
       {{20, 68, 200, 40}, {20, 114, 160, 200}, Corner::top_left, Corner::top_left}},
      // Near the bottom with room above: both stand above, the actions after
      // the reactions.
      {"stacked above", menu_at({20, 500, 100, 50}),
       {{20, 246, 200, 40}, {20, 292, 160, 200}, Corner::bottom_left, Corner::bottom_left}},
      // A trailing bubble past the area's right edge: pulled in.
      {"trailing", menu_at({300, 200, 150, 50}, ChatBubbleMenuEdge::second),
       {{200, 152, 200, 40}, {240, 258, 160, 200}, Corner::bottom_right, Corner::top_right}},
      // No room above and the stack does not fit below: from the area's top.
      {"tall bubble", menu_at({20, 20, 100, 500}),
       {{20, 0, 200, 40}, {20, 46, 160, 200}, Corner::bottom_left, Corner::bottom_left}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(places(c.question), c.places) << c.name;
  }

  auto bad = menu_at({20, 200, 100, 50});
  bad.palette.width = -1;
  EXPECT_EQ(places(bad), std::nullopt);
  bad = menu_at({20, NAN, 100, 50});
  EXPECT_EQ(places(bad), std::nullopt);
}

TEST(BubbleMenuLayout, APressFindsItsPart) {
  using Press = ChatBubbleMenuPress::Case;
  using Part = ChatBubbleMenuPressedPart::Case;
  const std::vector<PlacementFrame> items = {{0, 0, 100, 30}, {0, 30, 100, 30}, {0, 70, 100, 30}};
  struct Case {
    std::vector<PlacementFrame> frames;
    ChatBubbleMenuPress press;
    std::optional<ChatBubbleMenuPressedPart> part;
  };
  const std::vector<Case> cases = {
      {items, {Press::message, 0}, ChatBubbleMenuPressedPart{Part::message, 0}},
      {items, {Press::card, 0}, ChatBubbleMenuPressedPart{Part::card, 0}},
      {items, {Press::at, 45}, ChatBubbleMenuPressedPart{Part::face, 1}},
      // On the boundary of two items the earlier wins.
      {items, {Press::at, 30}, ChatBubbleMenuPressedPart{Part::face, 0}},
      // In the gap, the nearer edge.
      {items, {Press::at, 66}, ChatBubbleMenuPressedPart{Part::face, 2}},
      {items, {Press::at, -500}, ChatBubbleMenuPressedPart{Part::face, 0}},
      {{}, {Press::at, 10}, ChatBubbleMenuPressedPart{Part::message, 0}},
      {items, {Press::at, INFINITY}, std::nullopt},
      {{{0, 0, -1, 10}}, {Press::message, 0}, std::nullopt},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(pressed(ChatBubbleMenuPressed{cases[i].frames, cases[i].press}), cases[i].part) << i;
  }
}

}  // namespace
}  // namespace tavrin::drawing_wire::bubble_menu
