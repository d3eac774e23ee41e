// The layout pass over real mirrors: render-wire trees applied to a
// `RenderMirror`, laid in regions, seats, modal cards and subtrees, with a
// measurer that gives texts a fixed advance per character.

#include "desktop/RenderTree/layout_pass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>

#include "desktop/RenderTree/layout_tree_builder.h"
#include "tests/support/test_paths.h"

namespace tavrin::desktop::render_tree {
namespace {

using namespace testing;

// Texts advance 7 per character and wrap at the width limit; controls are
// 200 × 32; no pictures; hosts show nothing.
class CharacterMeasurer final : public ILayoutMeasurer {
 public:
  TextMeasurement measure_text(const TextMeasureRequest& r) override {
    ++texts;
    const double width = 7.0 * static_cast<double>(r.props->content.value_or("").size());
    if (!r.limit || *r.limit >= width) return {width, 1};
    const double lines = *r.limit > 0 ? std::ceil(width / *r.limit) : 1;
    return {*r.limit, static_cast<std::int32_t>(lines)};
  }
  bool measures_alike(const render_wire::RenderStyle& a, const TextProps& ap, const render_wire::RenderStyle& b,
                      const TextProps& bp) override {
    return a == b && ap.content == bp.content;
  }
  std::int32_t clock_line_number(const MirrorNode&, const TextProps&) override { return 0; }
  std::optional<PictureMeasure> measure_picture(const MirrorNode&, const ImageProps&) override { return std::nullopt; }
  LayoutSize measure_control(const MirrorNode&, const ProposedSize&) override { return {200, 32}; }
  LayoutSize measure_host_content(const MirrorNode&, std::optional<double> w) override {
    return {w.value_or(0), host_height};
  }
  int texts = 0;
  double host_height = 0;
};

// The core's modal answers as the local placements give them, with the
// bodies that were asked for.
class RecordingPlacements final : public IKernelPlacements {
 public:
  ModalPlaces modal_card(const ModalCardBounds& b, std::optional<double> head, const ModalCardBody& body,
                         std::optional<double> foot) override {
    bodies.push_back(body);
    return local.modal_card(b, head, body, foot);
  }
  ColumnPlaces centered_column(LayoutSize f, const ColumnPart& h, LayoutSize c, const ColumnPart& ft,
                               const ColumnNumbers& n) override {
    return local.centered_column(f, h, c, ft, n);
  }
  double centered_column_fitting_height(const ProposedFrameWidth& w, const ColumnPart& h, LayoutSize c,
                                        const ColumnPart& ft, const ColumnNumbers& n) override {
    ++fitting_heights;
    return local.centered_column_fitting_height(w, h, c, ft, n);
  }
  int fitting_heights = 0;
  LocalPlacements local;
  std::vector<ModalCardBody> bodies;
};

class LayoutPassTest : public ::testing::Test {
 protected:
  RenderMirror& tree(std::vector<C> roots) {
    auto outcome = mirror.apply(whole(std::move(roots)).bytes());
    EXPECT_TRUE(outcome.faults.empty() || allow_faults) << to_string(outcome.faults.front());
    return mirror;
  }
  std::shared_ptr<MirrorNode> node(std::uint64_t id) {
    return std::get<std::shared_ptr<MirrorNode>>(mirror.members().at(RenderNodeId{id}));
  }
  std::optional<LayoutFrame> frame(const LayoutResult& r, std::uint64_t id, FrameTableName t = FrameTableName::Frames) {
    return r.found(t, RenderNodeId{id});
  }

  RenderMirror mirror;
  CharacterMeasurer measurer;
  RecordingPlacements placements;
  LayoutPass pass{measurer, placements, PixelGrid(1.5)};
  bool allow_faults = false;
};

TEST_F(LayoutPassTest, RegionRootsLieBelowTheTopInsetAndReachIntoIt) {
  tree({item({1, "scroll", {}, {item(sized(2, 100, 900))}})});
  const LayoutResult r = pass.region(mirror, {400, 300}, 44);
  EXPECT_EQ(r.size(), (LayoutSize{400, 300}));
  EXPECT_EQ(frame(r, 1), (LayoutFrame{0, 44, 400, 256}));
  const ScrollLayout s = *r.scroll(RenderNodeId{1});
  EXPECT_EQ(s.viewport, (LayoutFrame{0, 44, 400, 256}));
  EXPECT_EQ(s.cut, (LayoutFrame{0, 0, 400, 300}));  // the top margin of 44 joins the cut
  EXPECT_EQ(s.content, (LayoutFrame{150, 44, 100, 900}));
  EXPECT_EQ(frame(r, 2), (LayoutFrame{150, 44, 100, 900}));
  // A region lower than its inset gives the roots no height at all.
  const LayoutResult low = pass.region(mirror, {400, 30}, 44);
  EXPECT_EQ(frame(low, 1), (LayoutFrame{0, 44, 400, 0}));
}

TEST_F(LayoutPassTest, UnreadableRootsTakeNoSpace) {
  allow_faults = true;
  tree({item({1, "flow", {{"spacing", str("wide")}}}), item(sized(2, 50, 20))});
  const LayoutResult r = pass.region(mirror, {200, 100}, 0);
  EXPECT_FALSE(frame(r, 1));
  EXPECT_EQ(frame(r, 2), (LayoutFrame{75, 40, 50, 20}));
  EXPECT_EQ(r.size(), (LayoutSize{200, 100}));
}

TEST_F(LayoutPassTest, ASeatOfferedTheWidestTakesItsLargestRoot) {
  tree({item(sized(1, 200, 50)), item(sized(2, 260, 40))});
  const LayoutResult r = pass.seated(mirror, SeatWidest{300});
  EXPECT_EQ(r.size(), (LayoutSize{260, 50}));
  EXPECT_EQ(frame(r, 1), (LayoutFrame{30, 0, 200, 50}));
  EXPECT_EQ(frame(r, 2), (LayoutFrame{0, 5, 260, 40}));
  const LayoutResult framed = pass.seated(mirror, SeatFrame{{500, 100}});
  EXPECT_EQ(framed.size(), (LayoutSize{500, 100}));
}

TEST_F(LayoutPassTest, ModalCardsAskForFillingOrNaturalBodies) {
  tree({place_of(9, 0)});
  const LayoutResult empty = pass.modal(mirror, {-20, 600});
  EXPECT_EQ(empty.size(), (LayoutSize{0, 0}));
  EXPECT_TRUE(placements.bodies.empty());

  tree({item({1, "screen", {}, {item(sized(2, 100, 120))}})});
  const LayoutResult natural = pass.modal(mirror, {375, 600});
  ASSERT_EQ(placements.bodies.size(), 1u);
  EXPECT_EQ(std::get<ModalCardBodyNatural>(placements.bodies[0]).height, 120);
  EXPECT_EQ(natural.size(), (LayoutSize{375, 120}));
  EXPECT_EQ(frame(natural, 1, FrameTableName::ContentFrames), (LayoutFrame{0, 0, 375, 120}));
  EXPECT_EQ(natural.parts<ScreenBackground>(RenderNodeId{1}), ScreenBackground::None);

  tree({item({1, "screen", {}, {item({2, "browser_live_view", {{"request_id", str("r1")}}})}})});
  const LayoutResult filled = pass.modal(mirror, {375, 600});
  ASSERT_EQ(placements.bodies.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<ModalCardBodyFills>(placements.bodies[1]));
  EXPECT_EQ(filled.size(), (LayoutSize{375, 600}));
}

TEST_F(LayoutPassTest, EmptyPlacesOfAContainerKeepASlotOthersDoNot) {
  struct Case {
    std::uint64_t kind;
    double second_top;
  } cases[] = {{0, 40}, {1, 30}};
  for (const Case& c : cases) {
    tree({item({1, "stack", {{"axis", str("v")}, {"spacing", num(10)}},
                {item(sized(2, 50, 20)), place_of(3, c.kind), item(sized(4, 50, 20))}})});
    const LayoutResult r = pass.subtree(node(1), ProposedSize{});
    EXPECT_EQ(frame(r, 4)->y, c.second_top) << c.kind;
  }
}

TEST_F(LayoutPassTest, SizeFramesCentreWhenTheNodeFillsItsWidth) {
  // Fixed 100 × 40, aligned bottom-trailing, filling its width: the fill
  // uses the alignment, the fixed frame centres its content.
  tree({item({1, "stack", {{"axis", str("v")}}, {},
              {{kWidth, C::f(100)}, {kHeight, C::f(40)}, {kMaxWidthFill, C::b(true)}, {kFrameAlign, C::u(8)}}})});
  const LayoutResult r = pass.region(mirror, {1000, 500}, 0);
  EXPECT_EQ(frame(r, 1), (LayoutFrame{0, 230, 1000, 40}));
  EXPECT_EQ(frame(r, 1, FrameTableName::PaintedFrames), (LayoutFrame{900, 230, 100, 40}));
  EXPECT_EQ(frame(r, 1, FrameTableName::ContentFrames), (LayoutFrame{950, 250, 0, 0}));
}

TEST_F(LayoutPassTest, TextsAreMeasuredOncePerWidthAcrossPasses) {
  tree({item({1, "stack", {{"axis", str("h")}}, {item({2, "text", {{"content", str("twelve chars")}}})}})});
  const LayoutResult first = pass.region(mirror, {60, 200}, 0);
  // 84 wide at one line; offered 60 it wraps into 2 lines of round(1.2 × 16) = 19.
  EXPECT_EQ(frame(first, 2)->width, 60);
  EXPECT_DOUBLE_EQ(frame(first, 2)->height, 38);
  const int measured = measurer.texts;
  (void)pass.region(mirror, {60, 200}, 0);
  EXPECT_EQ(measurer.texts, measured);
  // A width beyond the unbroken width is answered from the unbounded measure.
  (void)pass.region(mirror, {300, 200}, 0);
  EXPECT_EQ(measurer.texts, measured);
}

TEST_F(LayoutPassTest, ASingleLineOfferedNoWidthIsOneLineHighUnmeasured) {
  tree({item({1, "text", {{"content", str("hidden")}, {"line_limit", num(1)}}})});
  const LayoutResult r = pass.subtree(node(1), ProposedSize::of(0, 100));
  EXPECT_EQ(r.size().width, 0);
  EXPECT_DOUBLE_EQ(r.size().height, 29 / 1.5);  // 19 rounded up to whole pixels at 1.5
  EXPECT_EQ(measurer.texts, 0);
}

TEST_F(LayoutPassTest, TextInputsNoteTheirFieldAsAControl) {
  tree({item({1, "text_input", {{"value_local", C::arr({C::u(19), C::t("me@"), C::arr({})})}}})});
  const LayoutResult r = pass.region(mirror, {400, 300}, 0);
  EXPECT_EQ(frame(r, 1, FrameTableName::ControlFrames), (LayoutFrame{100, 134, 200, 32}));
  EXPECT_TRUE(r.record().anchored_lists.empty());
}

TEST_F(LayoutPassTest, ChatRoomsCentreTheirReadingColumn) {
  struct Case {
    double width, inset, host;
    LayoutFrame column, list;
    bool foot;
  } cases[] = {
      {1000, 0, 0, {150, 0, 700, 552}, {0, 0, 1000, 552}, false},
      {500, 20, 30, {20, 20, 460, 502}, {0, 20, 500, 502}, true},
      {30, 0, 0, {15, 0, 0, 552}, {0, 0, 30, 552}, false},
      // An inset past the room above the dock leaves a list of no height at
      // the dock's top.
      {500, 900, 0, {20, 552, 460, 0}, {0, 552, 500, 0}, false},
  };
  for (const Case& c : cases) {
    measurer.host_height = c.host;
    const C null_local = C::arr({C::u(8), C::null()});
    tree({item({1, "chat_room",
                {{"search_focus", C::arr({C::u(0), C::b(false)})}, {"calendar_local", null_local},
                 {"content_inset_top", num(c.inset)}, {"activity_kind_local", null_local},
                 {"activity_label_local", null_local}},
                {item(sized(2, 100, 48))}})});
    const LayoutResult r = pass.region(mirror, {c.width, 600}, 0);
    const auto parts = r.parts<ChatRoomLayout>(RenderNodeId{1});
    ASSERT_TRUE(parts) << c.width;
    // The dock holds the 48-high part and the host's composer below it.
    EXPECT_EQ(parts->column.x, c.column.x) << c.width;
    EXPECT_EQ(parts->column.width, c.column.width) << c.width;
    EXPECT_EQ(parts->list, c.list) << c.width;
    EXPECT_EQ(parts->foot.has_value(), c.foot) << c.width;
    EXPECT_EQ(frame(r, 2)->y, 600 - 48 - c.host) << c.width;
    EXPECT_EQ(r.rows(RenderNodeId{1})->cut, (LayoutFrame{0, 0, c.width, 600})) << c.width;
  }
}

TEST_F(LayoutPassTest, OpenListsHangBelowTheirAnchor) {
  // An attached list hangs from the anchor's leading edge, a popover under
  // its centre; both 6 below it.
  const C list = C::arr({C::u(20), item(sized(9, 60, 30))});
  struct Case {
    NodeDraft anchor;
    double list_x;
  } cases[] = {
      {{1, "attached_list", {{"content", list}, {"presented_key", str("k")}, {"presented_key_local", C::arr({C::u(8), C::t("k")})}},
        {item(sized(2, 200, 40))}},
       100},
      {{1, "popover", {{"content", list}, {"presented_local", C::arr({C::u(8), C::b(true)})}}, {item(sized(2, 200, 40))}},
       170},
  };
  for (const Case& c : cases) {
    tree({item(c.anchor)});
    const LayoutResult r = pass.region(mirror, {400, 300}, 0);
    const AnchoredList* open = r.anchored_list_of(RenderNodeId{1});
    ASSERT_TRUE(open) << c.anchor.atom;
    EXPECT_EQ(open->field, (LayoutFrame{100, 130, 200, 40})) << c.anchor.atom;
    EXPECT_EQ(open->rest, (LayoutFrame{c.list_x, 176, 60, 30})) << c.anchor.atom;
    EXPECT_EQ(frame(r, 9), open->rest) << c.anchor.atom;
    EXPECT_TRUE(open->lowering) << c.anchor.atom;
  }
  // An empty presented key never stands, whatever its local value.
  tree({item({1, "attached_list", {{"content", list}, {"presented_key", str("")}, {"presented_key_local", C::arr({C::u(8), C::t("")})}},
              {item(sized(2, 200, 40))}})});
  EXPECT_FALSE(pass.region(mirror, {400, 300}, 0).anchored_list_of(RenderNodeId{1}));
}

TEST_F(LayoutPassTest, ScreensReachIntoTheEdgesTheyExtendTo) {
  // A painted screen extending into the top edge, laid below a top inset of
  // 44: it paints from the region's top and lays its header there.
  const C header = C::arr({C::u(20), item(sized(2, 400, 30))});
  tree({item({1, "screen", {{"header", header}}, {item(sized(3, 100, 50))},
              {{kBackground, colour(1)}, {52, C::arr({C::u(0)})}}})});
  const LayoutResult r = pass.region(mirror, {400, 300}, 44);
  EXPECT_EQ(frame(r, 1), (LayoutFrame{0, 44, 400, 256}));
  EXPECT_EQ(frame(r, 1, FrameTableName::PaintedFrames), (LayoutFrame{0, 0, 400, 300}));
  EXPECT_EQ(frame(r, 1, FrameTableName::ContentFrames), (LayoutFrame{0, 30, 400, 270}));
  EXPECT_EQ(frame(r, 2), (LayoutFrame{0, 0, 400, 30}));
  EXPECT_EQ(frame(r, 3), (LayoutFrame{150, 140, 100, 50}));
  EXPECT_EQ(r.parts<ScreenBackground>(RenderNodeId{1}), ScreenBackground::Painted);
  // Under an open proposal a painted screen is at least 10 × 10; an unpainted
  // one is its body's size.
  EXPECT_EQ(pass.subtree(node(1), ProposedSize{}).size(), (LayoutSize{100, 80}));
  tree({item({1, "screen", {}, {}, {{kBackground, colour(1)}}})});
  EXPECT_EQ(pass.subtree(node(1), ProposedSize{}).size(), (LayoutSize{10, 10}));
  tree({item({1, "screen"})});
  EXPECT_EQ(pass.subtree(node(1), ProposedSize{}).size(), (LayoutSize{0, 0}));
}

TEST_F(LayoutPassTest, CenteredColumnsAskTheCoreOnlyWhenTheyMustFit) {
  tree({item({1, "centered_column", {}, {item(sized(2, 200, 120))}})});
  EXPECT_EQ(pass.subtree(node(1), ProposedSize::of(300, 200)).size(), (LayoutSize{300, 200}));
  EXPECT_EQ(placements.fitting_heights, 0);
  EXPECT_EQ(pass.subtree(node(1), {ProposedLength::of(300), {}}).size(), (LayoutSize{300, 120}));
  EXPECT_EQ(placements.fitting_heights, 1);
  // Laid in a region, the content is centred and does not scroll.
  const LayoutResult r = pass.region(mirror, {400, 300}, 0);
  EXPECT_EQ(frame(r, 2), (LayoutFrame{100, 90, 200, 120}));
  EXPECT_EQ(r.scroll(RenderNodeId{1})->cut, (LayoutFrame{0, 0, 400, 300}));
}

TEST_F(LayoutPassTest, ProtectedPanelsShownByTheirHostTakeTheHostsSize) {
  tree({item({1, "protected_panel", {{"place", str("card")}}, {item(sized(2, 50, 50))}})});
  measurer.host_height = 0;  // the host shows nothing: the panel lays its own members
  const LayoutResult own = pass.subtree(node(1), ProposedSize{});
  EXPECT_EQ(own.size(), (LayoutSize{50, 50}));
  EXPECT_TRUE(frame(own, 2));
  EXPECT_TRUE(own.record().sized_by_its_host.contains(RenderNodeId{1}));
  measurer.host_height = 120;
  const LayoutResult shown = pass.subtree(node(1), {ProposedLength::of(300), {}});
  EXPECT_EQ(shown.size(), (LayoutSize{300, 120}));
  EXPECT_FALSE(frame(shown, 2));
}

TEST(LayoutTurns, PassesRepeatWhileAHostAsksAgain) {
  for (int asks : {0, 1, 7}) {
    int passes = 0;
    LayoutTurns* self = nullptr;
    LayoutTurns turns([&]() -> std::optional<LayoutResult> {
      ++passes;
      if (passes <= asks) {
        EXPECT_FALSE(self->run());
        EXPECT_FALSE(self->run());  // asking twice in one pass still adds one pass
      }
      return LayoutResult(std::make_shared<LayoutRecord>(), {1, 1});
    });
    self = &turns;
    EXPECT_TRUE(turns.run());
    EXPECT_EQ(passes, asks + 1);
  }
}

TEST(LayoutTurns, AnAnswerThatNeverRestsStopsAfterEightPasses) {
  int passes = 0;
  bool keep_asking = true;
  LayoutTurns* self = nullptr;
  LayoutTurns turns([&]() -> std::optional<LayoutResult> {
    ++passes;
    if (keep_asking) (void)self->run();
    return std::nullopt;
  });
  self = &turns;
  try {
    (void)turns.run();
    ADD_FAILURE() << "no fault";
  } catch (const LayoutFault& f) {
    EXPECT_STREQ(f.what(),
                 "A host asked for a layout pass in each of 8 passes in a row: its answer never comes to rest.");
  }
  EXPECT_EQ(passes, 8);
  keep_asking = false;
  (void)turns.run();  // the turns are at rest again
  EXPECT_EQ(passes, 9);
  // A change that asks three times is followed by one pass.
  (void)turns.run_after([&] {
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(turns.run());
  });
  EXPECT_EQ(passes, 10);
}

TEST(TextMeasure, LimitsLiveThreePassesAndScalesForgetEverything) {
  RenderMirror m;
  ASSERT_TRUE(m.apply(whole({item({1, "text", {{"content", str("x")}}})}).bytes()).faults.empty());
  auto node = std::get<std::shared_ptr<MirrorNode>>(m.members().at(RenderNodeId{1}));
  auto props = std::dynamic_pointer_cast<const TextProps>(*node->props);
  CharacterMeasurer measurer;
  const PixelGrid one(1);
  auto pass_asks = [&](const PixelGrid& g) -> TextMeasure& { return TextMeasure::asked_by(measurer, *node, props, g); };

  TextMeasure& t = pass_asks(one);  // pass 1
  (void)t.under(std::nullopt, node, props, 16, measurer);
  EXPECT_EQ(t.kept(200), (TextMeasurement{7, 1}));  // fits unbroken
  for (int pass = 2; pass <= 4; ++pass) (void)pass_asks(one);
  (void)pass_asks(one).under(5, node, props, 16, measurer);  // pass 5
  (void)pass_asks(one);
  (void)pass_asks(one);  // pass 7: still kept
  EXPECT_EQ(t.limits_kept(), 1u);
  (void)pass_asks(one);  // pass 8: 5 < 8 − 2
  EXPECT_EQ(t.limits_kept(), 0u);
  EXPECT_TRUE(t.kept(std::nullopt));
  (void)pass_asks(PixelGrid(2));
  EXPECT_FALSE(t.kept(std::nullopt));
}

}  // namespace
}  // namespace tavrin::desktop::render_tree

namespace tavrin::desktop::render_tree {
namespace {

using namespace testing;

// A chain of z stacks, `from` holding `from + 1` and so on.
C chain(std::uint64_t from, int length) {
  C inner = build({from + static_cast<std::uint64_t>(length) - 1, "stack", {{"axis", str("z")}}});
  for (int i = length - 2; i >= 0; --i) {
    inner = build({from + static_cast<std::uint64_t>(i), "stack", {{"axis", str("z")}}, {C::arr({C::u(0), inner})}});
  }
  return inner;
}

TEST(LayoutDepth, NodesNestedPastTheLimitAreNotLaid) {
  RenderMirror mirror;
  // Whole trees nest at most 128 deep; transactions can keep nesting.
  ASSERT_TRUE(mirror.apply(whole({C::arr({C::u(0), chain(1, 100)})}).bytes()).faults.empty());
  for (std::uint64_t from = 101; from < 601; from += 100) {
    const auto outcome = mirror.apply(transaction({insert(under(from - 1), 0, C::arr({C::u(0), chain(from, 100)}))}).bytes());
    ASSERT_TRUE(outcome.faults.empty()) << to_string(outcome.faults.front());
  }
  CharacterMeasurer measurer;
  LocalPlacements placements;
  LayoutPass pass(measurer, placements, PixelGrid(1));
  const LayoutResult r = pass.region(mirror, {100, 100}, 0);
  EXPECT_TRUE(r.found(FrameTableName::Frames, RenderNodeId{512}));
  EXPECT_FALSE(r.found(FrameTableName::Frames, RenderNodeId{513}));
  EXPECT_EQ(r.record().faults, std::vector<std::string>{"a node nested deeper than 512 levels was not laid"});
}

}  // namespace
}  // namespace tavrin::desktop::render_tree

namespace tavrin::desktop::render_tree {
namespace {

using namespace testing;

struct ModelNode {
  std::uint64_t parent = 0;
  std::string kind;
  std::vector<std::string> args;
  std::vector<std::uint64_t> kids;
};

C model_node(std::uint64_t id, std::map<std::uint64_t, ModelNode>& nodes) {
  const ModelNode& n = nodes.at(id);
  std::vector<C> kids;
  for (std::uint64_t k : n.kids) kids.push_back(C::arr({C::u(0), model_node(k, nodes)}));
  if (n.kind == "box") {
    return build({id, "stack", {{"axis", str("z")}}, {}, {{kWidth, C::f(std::stod(n.args[0]))}, {kHeight, C::f(std::stod(n.args[1]))}}});
  }
  if (n.kind == "text") {
    return build({id, "text", {{"content", C::arr({C::u(3), C::t(std::string(std::stoul(n.args[0]), 'a'))})}}});
  }
  if (n.kind == "spacer") {
    std::vector<std::pair<std::string, C>> props{{"min_length", num(std::stod(n.args[0]))}};
    if (std::stod(n.args[1]) >= 0) props.push_back({"weight", num(std::stod(n.args[1]))});
    return build({id, "spacer", props});
  }
  std::vector<std::pair<std::string, C>> props{{"axis", C::arr({C::u(3), C::t(n.args[0])})},
                                               {"spacing", num(std::stod(n.args[1]))}};
  if (n.args[2] != "-") props.push_back({"align", C::arr({C::u(3), C::t(n.args[2])})});
  std::vector<std::pair<std::uint64_t, C>> style;
  if (const double pad = std::stod(n.args[3]); pad > 0) {
    style = {{0, C::f(pad)}, {1, C::f(pad)}, {2, C::f(pad)}, {3, C::f(pad)}};
  }
  return build({id, "stack", props, kids, style});
}

// Random trees laid by an independent model of the layout rules, frame by
// frame against the pass.
TEST(LayoutModel, RandomTreesMatchTheModelFrameByFrame) {
  const std::string script = test_support::source_path("desktop/RenderTree/testdata/layout_model.py");
  std::FILE* out = ::popen(("/usr/bin/python3 '" + script + "' 11 300").c_str(), "r");
  ASSERT_TRUE(out);
  char buffer[512];
  std::map<std::uint64_t, ModelNode> nodes;
  std::vector<std::pair<std::uint64_t, LayoutFrame>> expected;
  LayoutSize region;
  int trees = 0;
  while (std::fgets(buffer, sizeof buffer, out)) {
    std::istringstream line(buffer);
    std::string tag;
    line >> tag;
    if (tag == "T") {
      line >> region.width >> region.height;
      nodes.clear();
      expected.clear();
    } else if (tag == "N") {
      std::uint64_t id = 0;
      ModelNode n;
      line >> id >> n.parent >> n.kind;
      for (std::string a; line >> a;) n.args.push_back(a);
      nodes[id] = n;
      if (n.parent) nodes.at(n.parent).kids.push_back(id);
    } else if (tag == "F") {
      std::uint64_t id = 0;
      LayoutFrame f;
      line >> id >> f.x >> f.y >> f.width >> f.height;
      expected.push_back({id, f});
    } else if (tag == "E") {
      ++trees;
      RenderMirror mirror;
      const auto outcome = mirror.apply(whole({C::arr({C::u(0), model_node(1, nodes)})}).bytes());
      ASSERT_TRUE(outcome.faults.empty()) << to_string(outcome.faults.front());
      CharacterMeasurer measurer;
      LocalPlacements placements;
      LayoutPass pass(measurer, placements, PixelGrid(1));
      const LayoutResult r = pass.region(mirror, region, 0);
      for (const auto& [id, f] : expected) {
        const auto got = r.found(FrameTableName::Frames, RenderNodeId{id});
        ASSERT_TRUE(got) << "tree " << trees << " node " << id;
        EXPECT_NEAR(got->x, f.x, 1e-6) << "tree " << trees << " node " << id;
        EXPECT_NEAR(got->y, f.y, 1e-6) << "tree " << trees << " node " << id;
        EXPECT_NEAR(got->width, f.width, 1e-6) << "tree " << trees << " node " << id;
        EXPECT_NEAR(got->height, f.height, 1e-6) << "tree " << trees << " node " << id;
      }
      EXPECT_EQ(r.record().frames.size(), expected.size()) << "tree " << trees;
      if (HasFailure()) break;
    }
  }
  EXPECT_EQ(::pclose(out), 0);
  EXPECT_EQ(trees, 300);
}

}  // namespace
}  // namespace tavrin::desktop::render_tree
