#include "desktop/RenderWire/window_change.h"

#include <gtest/gtest.h>

#include "desktop/RenderWire/render_test_support.h"
#include "desktop/WireBytes/testing/cbor_builder.h"

namespace tavrin::desktop::render_wire {
namespace {

using testing::C;

C rect(double w, double h) { return C::arr({C::f(0), C::f(0), C::f(w), C::f(h)}); }
C colour() { return C::arr({C::u(0), C::arr({C::u(1), C::u(2), C::u(3), C::f(1)})}); }
C colours(int count = 8) {
  const C one = colour();
  std::vector<std::uint8_t> bytes;
  wire_bytes::append_head(bytes, 0xA0, static_cast<std::uint64_t>(count));
  for (int k = 0; k < count; ++k) {
    wire_bytes::append_head(bytes, 0x00, static_cast<std::uint64_t>(k));
    bytes.insert(bytes.end(), one.bytes().begin(), one.bytes().end());
  }
  return C::raw(bytes);
}

// A change with keys 0, 1, 4, 5, 6 and 7, and the extra entries given.
C change(C layout, std::vector<std::pair<std::uint64_t, C>> extra = {}, int skip = -1, int colour_count = 8) {
  std::vector<std::pair<std::uint64_t, C>> entries = {{0, layout}, {1, C::arr({C::f(400), C::f(300)})}, {4, colour()},
                                                      {5, colours(colour_count)}, {6, C::b(false)}, {7, C::b(true)}};
  for (auto& e : extra) entries.push_back(std::move(e));
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::uint8_t> bytes;
  std::size_t count = 0;
  for (const auto& e : entries) count += static_cast<int>(e.first) == skip ? 0 : 1;
  wire_bytes::append_head(bytes, 0xA0, count);
  for (const auto& [k, v] : entries) {
    if (static_cast<int>(k) == skip) continue;
    wire_bytes::append_head(bytes, 0x00, k);
    bytes.insert(bytes.end(), v.bytes().begin(), v.bytes().end());
  }
  return C::raw(bytes);
}

const char* kChange =
    "a window change with its layout, modal content size, surface colour, presentation colours, capture exclusion "
    "and app switcher cover";

TEST(WindowDecoder, RequiredKeysAndDefaults) {
  auto whole = C::arr({C::u(1), rect(800, 600)});
  auto got = read_whole(change(whole), decode::window_change);
  ASSERT_FALSE(fault_of(got)) << to_string(*fault_of(got));
  const auto& c = std::get<WindowChange>(got);
  EXPECT_EQ(std::get<WholeWindowLayout>(c.layout).frame, (RenderRect{0, 0, 800, 600}));
  EXPECT_TRUE(c.items.empty());
  EXPECT_EQ(c.transition, WindowTransition{});
  EXPECT_EQ(c.photo_viewer, RenderChatPhotoViewer{});
  EXPECT_FALSE(c.page_ground);
  EXPECT_EQ(c.app_switcher_picture, AppSwitcherPicture::Covered);
  EXPECT_FALSE(c.capture_exclusion);

  EXPECT_EQ(fault_of(read_whole(change(whole, {}, 7), decode::window_change)), malformed(0, kChange));
  auto seven = fault_of(read_whole(change(whole, {}, -1, 7), decode::window_change));
  ASSERT_TRUE(seven);
  EXPECT_EQ(std::get<Malformed>(*seven).expected, "presentation colours with their eight colours");
  auto integer = fault_of(read_whole(change(C::arr({C::u(1), C::arr({C::f(0), C::f(0), C::u(800), C::f(600)})})),
                                     decode::window_change));
  ASSERT_TRUE(integer);
  EXPECT_EQ(std::get<Malformed>(*integer).expected, "a 64-bit float");
  EXPECT_EQ(fault_of(read_whole(change(C::arr({C::u(2)})), decode::window_change)), malformed(2, "a window layout"));
  EXPECT_FALSE(fault_of(read_whole(change(C::arr({C::u(1), C::arr({C::f(0), C::f(0), C::f(1), C::f(1), C::f(9)})})),
                                   decode::window_change)));
  EXPECT_EQ(fault_of(read_whole(change(C::arr({C::u(1), C::arr({C::f(0), C::f(0), C::f(1)})})), decode::window_change)),
            malformed(4, "an array that holds every position of its form"));
}

TEST(WindowDecoder, ShellsItemsRolesAndTransitions) {
  C shell = C::arr({C::u(0), C::map({{0, rect(0, 600)},
                                     {1, C::arr({C::u(0), rect(260, 600), rect(1, 600)})},
                                     {2, rect(800, 600)},
                                     {3, C::arr({C::u(1), rect(1, 1), rect(1, 1), rect(1, 1), rect(1, 1), rect(1, 1)})},
                                     {4, C::arr({C::u(1), C::f(38)})}})});
  auto item = [](C kind, std::optional<C> visibility = std::nullopt) {
    C placement = C::arr({C::u(0), rect(100, 100), C::f(12)});
    if (visibility) return C::map({{0, C::u(5)}, {1, kind}, {2, placement}, {3, *visibility}, {4, C::b(true)}});
    return C::map({{0, C::u(5)}, {1, kind}, {2, placement}, {4, C::b(true)}});
  };
  C card = C::arr({C::u(0), C::arr({C::u(4), C::u(1)})});
  C ease = C::map({{0, C::arr({C::u(1), C::u(2), C::f(0.3)})}});
  C fade = C::arr({C::u(3), C::arr({ease, ease, C::f(0.5)})});
  auto got = read_whole(change(shell, {{2, C::arr({item(card)})}, {3, C::map({{1, fade}})}, {9, C::u(1)}}),
                        decode::window_change);
  ASSERT_FALSE(fault_of(got)) << to_string(*fault_of(got));
  const auto& c = std::get<WindowChange>(got);
  const auto& s = std::get<ShellLayout>(c.layout);
  EXPECT_EQ(s.sidebar.frames.size(), 2u);
  EXPECT_EQ(s.content.frames.size(), 5u);
  EXPECT_EQ(s.button_row.height, 38.0);
  ASSERT_EQ(c.items.size(), 1u);
  EXPECT_EQ(c.items[0].visibility, StandingVisibility::Shown);
  EXPECT_EQ(c.items[0].kind.role, (ScreenRole{ScreenRoleCase::Card, DefinitionRouteCardSurface::Dark}));
  EXPECT_EQ(c.items[0].placement.top_inset, 12.0);
  EXPECT_EQ(c.transition.stack.which, StackTransitionCase::Fade);
  EXPECT_EQ(c.transition.stack.fade->duration, 0.5);
  EXPECT_EQ(c.page_ground, PageGround::Dark);

  auto fault_with = [&](std::uint64_t key, C value) {
    auto f = fault_of(read_whole(change(shell, {{key, std::move(value)}}), decode::window_change));
    return f ? std::get<Malformed>(*f).expected : std::string("none");
  };
  EXPECT_EQ(fault_with(2, C::arr({item(card, C::u(3))})), "a standing visibility");
  EXPECT_EQ(fault_with(2, C::arr({item(C::arr({C::u(0), C::arr({C::u(4), C::u(2)})}))})), "a card surface");
  EXPECT_EQ(fault_with(3, C::map({{1, C::arr({C::u(4)})}})), "a stack transition");
  EXPECT_EQ(fault_with(3, C::map({{0, C::arr({C::u(2)})}})), "a region transition");
  EXPECT_EQ(fault_with(9, C::u(2)), "a page ground");
  EXPECT_EQ(fault_with(8, C::map({})), "none");
  EXPECT_EQ(fault_with(8, C::map({{2, C::map({{0, C::f(1)}})}})), "a photo zoom with its three multiples");
}

TEST(WindowDecoder, TheEnvelopeCarriesIt) {
  auto whole = C::arr({C::u(1), rect(800, 600)});
  std::vector<std::uint8_t> bytes = {0x83, 0x18, 0x1C, 0x02};
  const C body_c = change(whole);
  const auto& body = body_c.bytes();
  bytes.insert(bytes.end(), body.begin(), body.end());
  auto got = RenderWireDecoder::decode(bytes);
  ASSERT_TRUE(got);
  ASSERT_TRUE(std::holds_alternative<message::WindowChange>(*got));
  EXPECT_EQ(std::get<message::WindowChange>(*got).value->modal_width, 400.0);
}

}  // namespace
}  // namespace tavrin::desktop::render_wire
