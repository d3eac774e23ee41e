// The core's render-wire writer read back by the desktop's own decoder: whole
// trees with every value kind and style field, and transactions with every
// change kind, go through both ends of the render wire for real.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>

#include "tests/desktop-wire/render_wire_fixtures.h"
#include "desktop/RenderWire/render_decoders.h"
#include "desktop/RenderTree/render_mirror.h"
#include "desktop/RenderWire/window_change.h"

namespace {

namespace cbor = tavrin::render::wire::cbor;
namespace dr = tavrin::desktop::render_wire;
using namespace tavrin::render_wire_fixtures;

dr::RenderWireMessage through_the_desktop(const cbor::Output& bytes) {
  auto got = dr::RenderWireDecoder::decode(bytes);
  EXPECT_TRUE(got) << (got ? "" : dr::to_string(got.error()));
  return got ? *got : dr::RenderWireMessage{dr::message::Transaction{}};
}

TEST(RenderWireCross, WholeTreeWithEveryValueKindAndStyleField) {
  rw::WholeTree tree;
  tree.region_roots = {full_tree()};
  tree.overlay_roots = {leaf(90, "sheet")};
  tree.without_animation = true;
  tree.content_visibility = 1;
  tree.scroll = rw::ScrollToNode{2, 1, -4.5};
  const auto message = through_the_desktop(cbor::whole_tree_message(tree));
  const auto* whole = std::get_if<dr::message::WholeTree>(&message);
  ASSERT_NE(whole, nullptr);
  ASSERT_EQ(whole->value.region_roots.size(), 1u);
  ASSERT_EQ(whole->value.overlay_roots.size(), 1u);
  EXPECT_EQ(whole->value.animation, dr::RenderWholeTreeAnimation{1});
  const auto& root = *std::get<std::shared_ptr<const dr::RenderNode>>(whole->value.region_roots[0]);
  EXPECT_EQ(root.id.raw_value, 1u);
  EXPECT_EQ(root.atom, "stack");
  EXPECT_EQ(root.props.size(), 23u);
  // The desktop reads the members our style carries, field for field.
  EXPECT_EQ(root.style->carried(), rw::style_members_of(full_style()));
  EXPECT_EQ(root.style->flags, 15);
  EXPECT_EQ(root.style->edge_to_edge, (1 << 1) | (1 << 3));
  EXPECT_EQ(root.style_members, rw::style_members_of(full_style()));
  EXPECT_EQ(root.names, (std::vector<std::string>{"a", "list"}));
  ASSERT_TRUE(root.motion);
  EXPECT_EQ(root.motion->atom.name, "press-scale");
  EXPECT_EQ(root.motion->atom.curves.size(), 2u);
  EXPECT_EQ(root.motion->haptic, dr::RenderMotionHaptic::PlaysOnChange);
  EXPECT_TRUE(std::holds_alternative<dr::GestureReorderStack>(*root.gesture));
  EXPECT_TRUE(std::holds_alternative<dr::LoadingBoned>(root.loading));
  EXPECT_TRUE(root.entrance.play);
  EXPECT_EQ(root.entrance.mount_plays.size(), 2u);
  ASSERT_EQ(root.children.size(), 3u);
  EXPECT_EQ(dr::id_of(root.children[1]).raw_value, 45u);
  EXPECT_TRUE(root.opens_scopes);
  EXPECT_TRUE(root.node_mark);
  ASSERT_TRUE(root.element);
  EXPECT_EQ(root.element->name, "Root");
  const auto* qr = dr::find_name(root.props, "qr");
  ASSERT_NE(qr, nullptr);
  const auto& symbol = std::get<dr::value::QrSymbol>(*qr).value;
  EXPECT_EQ(symbol.side, 3);
  EXPECT_EQ(symbol.modules, (std::vector<std::uint8_t>{0xAA, 0x80}));
  const auto* runs = dr::find_name(root.props, "runs");
  ASSERT_NE(runs, nullptr);
  const auto& read_run = std::get<dr::value::Runs>(*runs).value.at(0);
  EXPECT_EQ(read_run.text, "hello");
  EXPECT_EQ(read_run.decorations, 1);
  EXPECT_TRUE(read_run.tappable);
  const auto* number = dr::find_name(root.props, "number");
  ASSERT_NE(number, nullptr);
  EXPECT_FALSE(std::signbit(std::get<dr::value::Number>(*number).value));
}

TEST(RenderWireCross, TransactionsWithEveryChangeKind) {
  rw::NodeUpdate update;
  update.props = {{"text", rw::WireValue{ir::RenderValue{std::string("new")}}}, {"old", std::nullopt}};
  update.style = rw::WireStyle{};
  update.motion = std::optional<rw::WireMotion>{};
  update.gesture = std::optional<rw::Gesture>{rw::GestureSlider{0.25}};
  update.loading = rw::Loading{true, false, false};
  update.element = std::optional<rw::AccessibilityElement>{rw::AccessibilityElement{0, 1, std::nullopt}};
  rw::Transaction transaction;
  transaction.changes = {
      rw::ChangeUpdate{3, update},
      rw::ChangeMove{4, rw::ParentNode{1}, 2},
      rw::ChangeRemove{5, play(1)},
      rw::ChangeRemove{6, std::nullopt},
      rw::ChangeInsert{rw::ParentRegion{}, 0, full_tree()},
      rw::ChangeInsert{rw::ParentOverlay{}, 1, rw::Gate{7, 0, nullptr}},
  };
  transaction.scroll = rw::ScrollToTop{1};
  transaction.scopes = {{1, spring()}, {2, std::nullopt}};
  transaction.content_visibility = 0;
  const auto message = through_the_desktop(cbor::transaction_message(transaction));
  const auto* read = std::get_if<dr::message::Transaction>(&message);
  ASSERT_NE(read, nullptr);
  ASSERT_EQ(read->value.changes.size(), 6u);
  const auto& read_update = std::get<dr::ChangeUpdate>(read->value.changes[0]);
  EXPECT_EQ(read_update.node.raw_value, 3u);
  ASSERT_EQ(read_update.props.size(), 2u);
  EXPECT_EQ(read_update.props[1].first, "text");
  EXPECT_FALSE(read_update.props[0].second.value);
  ASSERT_NE(read_update.style, nullptr);
  EXPECT_EQ(read_update.style->carried(), 0u);
  EXPECT_TRUE(read_update.motion && !read_update.motion->value);
  EXPECT_TRUE(std::holds_alternative<dr::LoadingInert>(*read_update.loading));
  const auto& move = std::get<dr::ChangeMove>(read->value.changes[1]);
  EXPECT_EQ(move.index, 2u);
  EXPECT_TRUE(std::get<dr::ChangeRemove>(read->value.changes[2]).exit);
  EXPECT_FALSE(std::get<dr::ChangeRemove>(read->value.changes[3]).exit);
  EXPECT_TRUE(std::holds_alternative<dr::ParentOverlay>(std::get<dr::ChangeInsert>(read->value.changes[5]).parent));
  const auto* scoped = std::get_if<dr::AnimationScoped>(&read->value.animation);
  ASSERT_NE(scoped, nullptr);
  EXPECT_EQ(scoped->scopes.size(), 2u);
  EXPECT_TRUE(read->value.scroll);
  EXPECT_EQ(read->value.content_visibility, dr::ContentVisibility{0});

  rw::Transaction still;
  still.animated = false;
  const auto quiet = through_the_desktop(cbor::transaction_message(still));
  EXPECT_TRUE(std::holds_alternative<dr::AnimationDisabled>(std::get<dr::message::Transaction>(quiet).value.animation));
}

// Every fixed use, the whole chat room style and a calendar of two months go
// through the desktop's decoder member for member, in a node and in an update.
TEST(RenderWireCross, FixedLooksOfNodesAndUpdates) {
  auto node = std::make_shared<rw::EmittedNode>();
  node->id = 1;
  node->atom = "chat_room";
  node->fixed_uses = every_fixed_use();
  rw::WholeTree tree;
  tree.region_roots = {rw::NodeRef(node)};
  const auto message = through_the_desktop(cbor::whole_tree_message(tree));
  const auto& whole = std::get<dr::message::WholeTree>(message);
  const auto& read = *std::get<std::shared_ptr<const dr::RenderNode>>(whole.value.region_roots.at(0));
  ASSERT_EQ(read.fixed_uses.size(), 7u);
  EXPECT_EQ(std::get<dr::FixedShapeSweep>(read.fixed_uses[0]).cycle,
            (dr::RenderCycle{1.5, dr::RenderPerpetualPlayback::Stopped}));
  EXPECT_TRUE(std::holds_alternative<dr::FixedNumericTransition>(read.fixed_uses[1]));
  EXPECT_EQ(std::get<dr::FixedFormatEllipsis>(read.fixed_uses[2]).cycle.period, 0.8);
  const auto& skeleton = std::get<dr::FixedSkeleton>(read.fixed_uses[3]).skeleton;
  EXPECT_EQ(skeleton.corner_radius, 6);
  EXPECT_EQ(skeleton.band.width, 0.4);
  EXPECT_EQ(std::get<dr::FixedProgressSpinnerTurn>(read.fixed_uses[4]).playback,
            dr::RenderPerpetualPlayback::CanonicalFrame);

  const auto& style = *std::get<dr::FixedChatRoomStyle>(read.fixed_uses[5]).style;
  // Every key the writer has, and none of the unused ones.
  std::vector<std::uint8_t> keys;
  for (const auto& [key, value] : style.members) keys.push_back(key);
  std::vector<std::uint8_t> expected;
  for (std::uint8_t key = 0; key <= 53; ++key) {
    if (key != 14 && key != 42 && key != 43) expected.push_back(key);
  }
  EXPECT_EQ(keys, expected);
  EXPECT_EQ(style.text_scale(), 1.25);
  EXPECT_EQ(style.busy_rings(), dr::RenderPerpetualPlayback::Stopped);
  EXPECT_EQ(style.get<dr::RenderChatCurvesAndNumbers>(18)->numbers, (std::vector<double>{4, 2}));
  EXPECT_EQ(style.get<dr::RenderChatCurvesAndNumbers>(20)->curves.size(), 2u);
  EXPECT_EQ(style.get<dr::RenderTypingBounce>(19)->amplitude, 3);
  const auto* mark = style.get<dr::RenderChatFileMark>(32);
  ASSERT_NE(mark, nullptr);
  EXPECT_EQ(mark->width, 18.72);
  EXPECT_EQ(mark->label_weight, dr::FontWeight::Medium);
  EXPECT_EQ(mark->label_shrink, 0.7);
  const auto* arc = style.get<dr::RenderChatDictationArc>(37);
  ASSERT_NE(arc, nullptr);
  EXPECT_EQ(arc->diameter, 28);
  EXPECT_EQ(arc->line_end, dr::RenderLineEnd::Round);
  EXPECT_EQ(style.get<dr::RenderChatDictationWave>(40)->highest_bar, 24);
  EXPECT_EQ(style.get<dr::RenderChatDictationMorph>(36)->numbers[1], 90);
  EXPECT_EQ(style.get<dr::RenderChatPhotoQrChip>(44)->numbers[7], 0.9);
  EXPECT_FALSE(style.get<dr::RenderHostControlPress>(38)->colour);
  EXPECT_TRUE(style.get<dr::RenderHostControlPress>(47)->colour);
  EXPECT_EQ(style.get<dr::RenderChatCardElevatedFace>(49)->shadow.size(), 1u);

  const auto& calendar = *std::get<dr::FixedBubblesCalendar>(read.fixed_uses[6]).calendar;
  ASSERT_EQ(calendar.months.size(), 2u);
  EXPECT_EQ(calendar.months[1].key, "2027-01");
  EXPECT_EQ(calendar.months[1].title, "January 2027");
  EXPECT_FALSE(calendar.months[0].weeks[0][0]);
  EXPECT_EQ(calendar.months[0].weeks[0][3]->count, 3u);
  EXPECT_EQ(calendar.aligned_month, 1u);
  EXPECT_EQ(calendar.marked_day_key, "2027-01-03");
  EXPECT_FALSE(calendar.selected_day_key);
  EXPECT_TRUE(calendar.press_visual);

  rw::NodeUpdate cleared;
  cleared.fixed_uses = std::vector<rw::FixedUse>{};
  rw::NodeUpdate spinner;
  spinner.fixed_uses = std::vector<rw::FixedUse>{rw::FixedSpinnerTurn{rw::Playback::Running}};
  rw::Transaction transaction;
  transaction.changes = {rw::ChangeUpdate{1, cleared}, rw::ChangeUpdate{1, spinner}, rw::ChangeUpdate{1, {}}};
  const auto changed = through_the_desktop(cbor::transaction_message(transaction));
  const auto& changes = std::get<dr::message::Transaction>(changed).value.changes;
  ASSERT_EQ(changes.size(), 3u);
  ASSERT_TRUE(std::get<dr::ChangeUpdate>(changes[0]).fixed_uses);
  EXPECT_TRUE(std::get<dr::ChangeUpdate>(changes[0]).fixed_uses->empty());
  EXPECT_EQ(std::get<dr::ChangeUpdate>(changes[1]).fixed_uses->size(), 1u);
  EXPECT_FALSE(std::get<dr::ChangeUpdate>(changes[2]).fixed_uses);
}

// The node declares exactly what its style carries: the desktop reads the
// full style under all 46 members, and refuses it when any one member is
// left undeclared, so the member of every field agrees on both sides.
TEST(RenderWireCross, EveryStyleFieldNeedsItsMemberDeclared) {
  const rw::WireStyle full = full_style();
  const std::uint64_t all = rw::style_members_of(full);
  EXPECT_EQ(all, (std::uint64_t{1} << 46) - 1);
  auto node = std::make_shared<rw::EmittedNode>();
  node->id = 1;
  node->atom = "box";
  node->style = full;
  node->style_members = all;
  rw::WholeTree tree;
  tree.region_roots = {rw::NodeRef(node)};
  EXPECT_TRUE(dr::RenderWireDecoder::decode(cbor::whole_tree_message(tree)));
  for (unsigned member = 0; member < 46; ++member) {
    node->style_members = all & ~(std::uint64_t{1} << member);
    EXPECT_FALSE(dr::RenderWireDecoder::decode(cbor::whole_tree_message(tree))) << "member " << member;
  }
}

// The desktop's mirror of each instance applies the sample messages (a whole
// tree, then transactions that update, move, remove and insert) without a
// fault of the tree's shape: ids are unique and every change names a standing
// node. The samples' made-up props do not fit their atoms' readers, so those
// faults alone are passed over.
TEST(RenderWireCross, TheDesktopMirrorAppliesEachInstancesMessages) {
  std::map<std::string, std::unique_ptr<tavrin::desktop::render_tree::RenderMirror>> mirrors;
  for (const auto& [name, bytes] : sample_messages()) {
    auto& mirror = mirrors[name.substr(0, name.find('/'))];
    if (!mirror) mirror = std::make_unique<tavrin::desktop::render_tree::RenderMirror>();
    const auto outcome = mirror->apply(bytes);
    for (const auto& fault : outcome.faults) {
      if (std::holds_alternative<tavrin::desktop::render_tree::fault::UnreadableProps>(fault)) continue;
      ADD_FAILURE() << name << ": " << tavrin::desktop::render_tree::to_string(fault);
    }
  }
  ASSERT_TRUE(mirrors["full"]);
  EXPECT_TRUE(mirrors["full"]->members().contains(tavrin::desktop::render_wire::RenderNodeId{102}));
  EXPECT_FALSE(mirrors["full"]->members().contains(tavrin::desktop::render_wire::RenderNodeId{100}));
}

}  // namespace
