// Hit testing over real laid mirrors: targets and their layers, text
// fields, painting nodes, strokes, scale, scroll offsets and holding.

#include "desktop/RenderTree/hit_test.h"

#include <gtest/gtest.h>

#include "desktop/RenderTree/layout_pass.h"
#include "desktop/RenderTree/layout_tree_builder.h"

namespace tavrin::desktop::render_tree {
namespace {

using namespace testing;

class NoMeasures final : public ILayoutMeasurer {
 public:
  TextMeasurement measure_text(const TextMeasureRequest&) override { return {40, 1}; }
  bool measures_alike(const render_wire::RenderStyle&, const TextProps&, const render_wire::RenderStyle&,
                      const TextProps&) override {
    return true;
  }
  std::int32_t clock_line_number(const MirrorNode&, const TextProps&) override { return 0; }
  std::optional<PictureMeasure> measure_picture(const MirrorNode&, const ImageProps&) override { return std::nullopt; }
  LayoutSize measure_control(const MirrorNode&, const ProposedSize& p) override {
    return {p.width.resolved(120), 30};
  }
  LayoutSize measure_host_content(const MirrorNode&, std::optional<double>) override { return {}; }
};

class NoAtoms final : public IAtomPointerShapes {
 public:
  bool holds(const MirrorNode&, LayoutPoint, LayoutSize) override { return true; }
  double top_zone_of(const MirrorNode&) override { return 0; }
};

// A box of a fixed size with a visible ground.
NodeDraft ground(std::uint64_t id, double w, double h, std::vector<C> children = {}) {
  return {id, "stack", {{"axis", str("z")}}, std::move(children),
          {{kWidth, C::f(w)}, {kHeight, C::f(h)}, {kBackground, colour(1)}}};
}
NodeDraft button(std::uint64_t id, double w, double h, std::vector<C> children = {},
            std::vector<std::pair<std::uint64_t, C>> extra = {}) {
  std::vector<std::pair<std::uint64_t, C>> style{{kWidth, C::f(w)}, {kHeight, C::f(h)}};
  for (auto& e : extra) style.push_back(std::move(e));
  std::sort(style.begin(), style.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return {id, "button", {{"action", C::arr({C::u(8), C::t("x")})}}, std::move(children), std::move(style)};
}

class HitTestTest : public ::testing::Test {
 protected:
  void lay(std::vector<C> roots, LayoutSize size = {400, 300}) {
    auto outcome = mirror.apply(whole(std::move(roots)).bytes());
    ASSERT_TRUE(outcome.faults.empty()) << to_string(outcome.faults.front());
    result = pass.region(mirror, size, 0);
  }
  HitTest test(ScrollPositions positions = {}) {
    return HitTest(mirror, *result, ColorSide::Light, atoms, std::move(positions), nullptr);
  }
  std::shared_ptr<MirrorNode> node(std::uint64_t id) {
    return std::get<std::shared_ptr<MirrorNode>>(mirror.members().at(RenderNodeId{id}));
  }
  std::string at(HitTest& t, double x, double y) {
    const auto hit = t.topmost({x, y});
    if (!hit) return "none";
    return std::to_string(hit->taker->id.raw_value) + " " + to_string(hit->press);
  }

  RenderMirror mirror;
  NoMeasures measurer;
  LocalPlacements placements;
  NoAtoms atoms;
  LayoutPass pass{measurer, placements, PixelGrid(1)};
  std::optional<LayoutResult> result;
};

TEST_F(HitTestTest, TargetsTakeThePressUnderTheirPaintingChildren) {
  // A 200 × 100 button centred at (100, 100), holding a 50 × 50 ground.
  lay({item(button(1, 200, 100, {item(ground(2, 50, 50))}))});
  HitTest t = test();
  EXPECT_EQ(at(t, 200, 150), "2 TapTarget { Node = 1 }");  // the ground paints, the button takes it
  EXPECT_EQ(at(t, 110, 110), "1 TapTarget { Node = 1 }");  // no child there
  EXPECT_EQ(at(t, 50, 50), "none");
  EXPECT_EQ(t.topmost({200, 150})->shape(), PointerShape::Arrow);
  EXPECT_TRUE(t.holds(*node(1), {290, 190}));
  EXPECT_FALSE(t.holds(*node(1), {300, 150}));  // the right edge is outside
  EXPECT_TRUE(t.reaches(*node(2)));
  // An empty ground's content box is the point at its centre (200, 150).
  const auto content = t.in_content_of(*node(2), {180, 130});
  EXPECT_EQ(content->first, (LayoutPoint{-20, -20}));
  EXPECT_EQ(content->second, (LayoutSize{0, 0}));
}

TEST_F(HitTestTest, AnInnerTargetThatMissesCutsOffTheOuterOne) {
  // The inner button's area is inset by 20, so near its edge it misses the
  // point, and its painting child answers for nobody.
  lay({item(button(1, 200, 100, {item(button(2, 100, 60, {item(ground(3, 100, 60))}, {{kHitInset, C::f(20)}}))}))});
  HitTest t = test();
  EXPECT_EQ(at(t, 200, 150), "3 TapTarget { Node = 2 }");
  EXPECT_EQ(at(t, 155, 125), "3 Nobody { }");
  EXPECT_EQ(at(t, 110, 110), "1 TapTarget { Node = 1 }");
}

TEST_F(HitTestTest, OverChildrenTargetsWinOverTheirChildren) {
  lay({item({1, "long_press_menu", {{"rows", C::arr({C::u(12), C::arr({})})}}, {item(button(2, 100, 60))}})});
  HitTest t = test();
  EXPECT_EQ(at(t, 200, 150), "1 TapTarget { Node = 1 }");
}

TEST_F(HitTestTest, ScaleZeroHitDisabledAndUnpaintedNodesTakeNothing) {
  lay({item(button(1, 200, 100, {}, {{kScale, C::f(0)}}))});
  HitTest zero = test();
  EXPECT_EQ(at(zero, 200, 150), "none");
  EXPECT_FALSE(zero.reaches(*node(1)));
  EXPECT_FALSE(zero.own_area_of(*node(1)));

  lay({item(ground(1, 200, 100, {item(button(2, 100, 60, {}, {{kHitDisabled, C::b(true)}}))}))});
  HitTest disabled = test();
  EXPECT_EQ(at(disabled, 200, 150), "1 Nobody { }");  // the button passes the press to the ground
  EXPECT_FALSE(disabled.reaches(*node(2)));

  lay({item({1, "stack", {{"axis", str("z")}}, {}, {{kWidth, C::f(200)}, {kHeight, C::f(100)}, {kBackground, colour(0)}}})});
  HitTest clear = test();
  EXPECT_EQ(at(clear, 200, 150), "none");  // a transparent ground paints nothing
}

TEST_F(HitTestTest, AnInsideStrokeIsHitOnlyOnItsBand) {
  lay({item({1, "stack", {{"axis", str("z")}}, {},
             {{kWidth, C::f(100)}, {kHeight, C::f(100)}, {kStrokeColor, colour(1)}, {kStrokeWidth, C::f(2)},
              {kStrokeAlign, C::u(0)}}})});
  HitTest t = test();  // the box spans (150, 100) to (250, 200)
  EXPECT_EQ(at(t, 150.5, 150), "1 Nobody { }");
  EXPECT_EQ(at(t, 151.9, 150), "1 Nobody { }");
  EXPECT_EQ(at(t, 152.1, 150), "none");
  EXPECT_EQ(at(t, 200, 150), "none");
  EXPECT_EQ(at(t, 249, 199), "1 Nobody { }");
}

TEST_F(HitTestTest, TextFieldsTakeTheirOwnPress) {
  lay({item({1, "text_input", {{"value_local", C::arr({C::u(19), C::t(""), C::arr({})})}}})});
  HitTest t = test();
  const auto hit = t.topmost({200, 150});
  ASSERT_TRUE(hit);
  EXPECT_TRUE(std::holds_alternative<press::TextField>(hit->press));
  EXPECT_EQ(hit->shape(), PointerShape::Text);
  EXPECT_FALSE(hit->target());
}

TEST_F(HitTestTest, ScrolledContentIsHitWhereItShows) {
  // A 400 × 300 scroller holding a 100 × 1000 button whose 100 × 100 ground
  // sits in its middle (content y 450 to 550).
  lay({item({1, "scroll", {}, {item(button(2, 100, 1000, {item(ground(3, 100, 100))}))}})});
  HitTest rest = test();
  EXPECT_EQ(at(rest, 200, 50), "2 TapTarget { Node = 2 }");
  HitTest scrolled = test({{RenderNodeId{1}, 450}});
  EXPECT_EQ(at(scrolled, 200, 50), "3 TapTarget { Node = 2 }");  // the ground scrolled into view
  EXPECT_TRUE(scrolled.holds(*node(2), {200, 50}));
  EXPECT_FALSE(scrolled.holds(*node(2), {200, 350}));  // below the viewport
  // The empty ground's content box is its centre, content (200, 500).
  EXPECT_EQ(scrolled.in_content_of(*node(3), {160, 20})->first, (LayoutPoint{-40, -30}));
}

TEST(Untransformed, TurnsPointsBackAboutTheFrameCentre) {
  render_wire::RenderStyle s;
  const LayoutFrame f{0, 0, 100, 100};
  EXPECT_EQ(untransformed(s, f, {10, 20}), (LayoutPoint{10, 20}));
  s.scale = 2;
  EXPECT_EQ(untransformed(s, f, {100, 50}), (LayoutPoint{75, 50}));
  s.scale.reset();
  s.translate_x = 10;
  EXPECT_EQ(untransformed(s, f, {15, 0}), (LayoutPoint{5, 0}));
  s.translate_x.reset();
  s.rotation_deg = 90;
  const auto turned = *untransformed(s, f, {50, 100});  // below the centre, turned back a quarter
  EXPECT_NEAR(turned.x, 100, 1e-9);
  EXPECT_NEAR(turned.y, 50, 1e-9);
  s.scale = 0;
  EXPECT_FALSE(untransformed(s, f, {50, 50}));
}

}  // namespace
}  // namespace tavrin::desktop::render_tree
