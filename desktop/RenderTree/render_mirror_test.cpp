#include "desktop/RenderTree/render_mirror.h"

#include <gtest/gtest.h>

#include "desktop/RenderTree/mirror_test_support.h"

namespace tavrin::desktop::render_tree {
namespace {

using namespace testing;
using Lines = std::vector<std::string>;
using Ids = std::vector<std::uint64_t>;

MirrorOutcome apply(RenderMirror& m, const C& c) { return m.apply(c.bytes()); }

TEST(RenderMirror, RefusedUpdatesApplyNothing) {
  RenderMirror m;
  EXPECT_EQ(lines(apply(m, transaction({}))), Lines{"TransactionBeforeWholeTree { }"});
  EXPECT_EQ(m.turn(), 0);
  C colour = C::arr({C::u(0), C::arr({C::u(1), C::u(2), C::u(3), C::f(1)})});
  C colours = C::map({{0, colour}, {1, colour}, {2, colour}, {3, colour}, {4, colour}, {5, colour}, {6, colour}, {7, colour}});
  C window_change = C::arr({C::u(28), C::u(2),
                            C::map({{0, C::arr({C::u(1), C::arr({C::f(0), C::f(0), C::f(8), C::f(6)})})},
                                    {1, C::arr({C::f(4), C::f(3)})}, {4, colour}, {5, colours}, {6, C::b(false)},
                                    {7, C::b(false)}})});
  EXPECT_EQ(lines(apply(m, window_change)), Lines{"NotARenderUpdate { }"});
  EXPECT_EQ(lines(apply(m, C::arr({C::u(27)}))), Lines{"Undecodable { Fault = UnsupportedVersion { Version = 27 } }"});
  EXPECT_EQ(m.turn(), 0);
  EXPECT_TRUE(std::holds_alternative<applied::Nothing>(apply(m, transaction({})).applied));
}

TEST(RenderMirror, WholeTreesReplaceEverything) {
  RenderMirror m;
  auto first = apply(m, whole({child(node(1, {node(2), node(3)})), child(node(4))}, {child(node(5))}));
  EXPECT_EQ(lines(first), (Lines{"Stood 1 @0", "Stood 4 @1", "Stood 5 @0"}));
  EXPECT_TRUE(first.visibility_changed);
  EXPECT_EQ(standing_ids(m), (Ids{1, 2, 3, 4, 5}));
  auto second = apply(m, whole({child(node(1)), child(node(1))}, {gate(9)}));
  EXPECT_EQ(lines(second), (Lines{"Gone 1", "Gone 4", "Gone 5", "Stood 1 @0",
                                  "DuplicateNode { Site = RegionRoot { Index = 1 }, Node = RenderNodeId { RawValue = 1 } }",
                                  "PlaceOutsideItsLists { Site = OverlayRoot { Index = 0 }, Place = RenderNodeId { RawValue = 9 } }"}));
  EXPECT_FALSE(second.visibility_changed);
  EXPECT_EQ(m.turn(), 2);
  EXPECT_EQ(standing_ids(m), (Ids{1}));
}

TEST(RenderMirror, InsertPositionsCountOnlyStandingMembers) {
  RenderMirror m;
  apply(m, whole({child(node(1, {node(2), node(3)}))}));
  auto o = apply(m, transaction({insert(under(1), 2, child(node(4))), insert(under(1), 9, child(node(5))),
                                 insert(under(1), 0, child(node(6, {node(7), node(7)}))),
                                 insert(under(77), 0, child(node(8)))}));
  EXPECT_EQ(lines(o),
            (Lines{"Stood 4 @2", "Stood 5 @3",
                   "IndexBeyondChildren { Site = Change { Index = 1 }, Parent = Node { Id = RenderNodeId { RawValue = 1 } }, "
                   "Index = 9, Count = 3 }",
                   "DuplicateNode { Site = Change { Index = 2 }, Node = RenderNodeId { RawValue = 7 } }",
                   "UnknownNode { Site = Change { Index = 3 }, Node = RenderNodeId { RawValue = 77 } }"}));
  EXPECT_EQ(standing_ids(m), (Ids{1, 2, 3, 4, 5}));
}

TEST(RenderMirror, PlacesHoldOneNodeAndPlayExits) {
  RenderMirror m;
  apply(m, whole({child(node(1, {})), gate(9, node(10))}));
  // A moving exit: the node leaves through its place and ends with end_exit.
  auto leave = apply(m, transaction({remove(10, exit_play(0.3))}));
  EXPECT_EQ(lines(leave), Lines{"Leaving 9 10"});
  const auto& leaving = std::get<step::Leaving>(leave.steps[0]);
  EXPECT_TRUE(leaving.node->leaving);
  // A new node cuts the exit short.
  auto enter = apply(m, transaction({insert(under(9), 0, child(node(11)))}));
  EXPECT_EQ(lines(enter), (Lines{"Gone 10", "Stood 11"}));
  EXPECT_FALSE(m.end_exit(leaving.place, leaving.node));
  // A second node, a gate, or index 1 does not enter.
  auto refused = apply(m, transaction({insert(under(9), 0, child(node(12))), insert(under(9), 0, gate(13)),
                                       update(9, C::map({}))}));
  EXPECT_EQ(lines(refused),
            (Lines{"PlaceTakesOneNode { Site = Change { Index = 0 }, Place = RenderNodeId { RawValue = 9 } }",
                   "PlaceTakesOneNode { Site = Change { Index = 1 }, Place = RenderNodeId { RawValue = 9 } }",
                   "UnknownNode { Site = Change { Index = 2 }, Node = RenderNodeId { RawValue = 9 } }"}));
  // An exit whose curve does not move leaves at once.
  EXPECT_EQ(lines(apply(m, transaction({remove(11, exit_play(0))}))), Lines{"Gone 11"});
  EXPECT_EQ(standing_ids(m), (Ids{1}));
}

TEST(RenderMirror, AnEndedPlaceStaysInItsListUntilItsExitEnds) {
  RenderMirror m;
  apply(m, whole({child(node(1, {})), gate(9, node(10)), child(node(2))}));
  auto o = apply(m, transaction({remove(9, exit_play(0.3))}));
  ASSERT_EQ(lines(o), Lines{"Leaving 9 10"});
  const auto leaving = std::get<step::Leaving>(o.steps[0]);
  EXPECT_TRUE(leaving.place->ended);
  EXPECT_EQ(m.region_roots().size(), 3u);
  // Change indices skip the ended place; step positions count it.
  auto inserted = apply(m, transaction({insert(region(), 2, child(node(3))), move(1, region(), 1)}));
  EXPECT_EQ(lines(inserted), (Lines{"Stood 3 @3", "Moved 1 0->2"}));
  auto ended = m.end_exit(leaving.place, leaving.node);
  ASSERT_TRUE(ended);
  EXPECT_TRUE(std::holds_alternative<std::shared_ptr<MirrorPlace>>(*ended));
  EXPECT_EQ(m.region_roots().size(), 3u);
  EXPECT_FALSE(m.end_exit(leaving.place, leaving.node));
}

TEST(RenderMirror, ChangesGoOnAfterAFault) {
  RenderMirror m;
  apply(m, whole({child(node(1, {node(2)})), child(node(3))}));
  auto o = apply(m, transaction({remove(99), move(2, region(), 0), update(2, C::map({})), remove(3)}));
  EXPECT_EQ(lines(o), (Lines{"Updated 2", "Gone 3",
                             "UnknownNode { Site = Change { Index = 0 }, Node = RenderNodeId { RawValue = 99 } }",
                             "MoveOutOfList { Site = Change { Index = 1 }, Node = RenderNodeId { RawValue = 2 } }"}));
  EXPECT_EQ(standing_ids(m), (Ids{1, 2}));
  EXPECT_FALSE(o.visibility_changed);
  EXPECT_EQ(m.visibility(), ContentVisibility::Visible);
}

TEST(RenderMirror, StylesStayInsideTheDeclaredMembers) {
  RenderMirror m;
  C declared = C::map({{0, C::u(1)}, {1, C::t("flow")}, {13, C::arr({C::u(15)})}});
  apply(m, whole({child(declared)}));
  auto o = apply(m, transaction({update(1, C::map({{1, C::map({{0, C::f(3)}})}})),
                                 update(1, C::map({{1, C::map({{15, C::f(0.5)}})}}))}));
  EXPECT_EQ(lines(o), (Lines{"Updated 1", "Updated 1",
                             "StyleOutsideDeclared { Site = Change { Index = 0 }, Node = RenderNodeId { RawValue = 1 } }"}));
  EXPECT_EQ(m.standing_nodes()[0]->style->opacity, 0.5);
}

TEST(RenderMirror, UnreadablePropsStandAndAreReported) {
  RenderMirror m;
  auto o = apply(m, whole({child(with_props(1, C::names({{"spacing", C::arr({C::u(3), C::t("x")})}}), "flow")),
                           child(node(2, {}, "Text"))}));
  EXPECT_EQ(lines(o),
            (Lines{"Stood 1 @0", "Stood 2 @1",
                   "UnreadableProps { Site = RegionRoot { Index = 0 }, Node = RenderNodeId { RawValue = 1 }, Fault = "
                   "MismatchedProp { Atom = flow, Prop = spacing } }",
                   "UnreadableProps { Site = RegionRoot { Index = 1 }, Node = RenderNodeId { RawValue = 2 }, Fault = "
                   "UnknownAtom { Atom = Text } }"}));
  EXPECT_EQ(standing_ids(m), (Ids{1, 2}));
}

TEST(RenderMirror, ScopesAndTheCurveOfTheLastChange) {
  RenderMirror m;
  C container = C::map({{0, C::u(1)}, {1, C::t("flow")}, {14, C::b(true)}});
  apply(m, whole({child(container), child(node(5))}));
  auto scoped = [](std::uint64_t id, double duration) {
    return C::map({{4, C::arr({C::u(0), C::arr({C::arr({C::u(id), curve(duration)})})})}});
  };
  C t1 = C::arr({C::u(28), C::u(0), C::map({{0, C::arr({insert(under(1), 0, child(node(2)))})},
                                            {4, C::arr({C::u(0), C::arr({C::arr({C::u(1), curve(0.4)}),
                                                                         C::arr({C::u(5), C::null()}),
                                                                         C::arr({C::u(6), C::null()})})})}})});
  auto o = m.apply(t1.bytes());
  EXPECT_EQ(lines(o), (Lines{"Stood 2 @0",
                             "ScopeOnNodeThatOpensNone { Site = Scope { Index = 1 }, Node = RenderNodeId { RawValue = 5 } }",
                             "UnknownNode { Site = Scope { Index = 2 }, Node = RenderNodeId { RawValue = 6 } }"}));
  auto two = std::get<std::shared_ptr<MirrorNode>>(m.members().at(RenderNodeId{2}));
  ASSERT_TRUE(m.curve_of_last_change(*two));
  EXPECT_EQ(std::get<EaseCurve>(m.curve_of_last_change(*two)->kind).duration, 0.4);
  C t2 = C::arr({C::u(28), C::u(0), scoped(1, 0.2)});
  m.apply(t2.bytes());
  EXPECT_FALSE(m.curve_of_last_change(*two));
  m.apply(transaction({update(5, C::map({}))}).bytes());
  auto five = std::get<std::shared_ptr<MirrorNode>>(m.members().at(RenderNodeId{5}));
  EXPECT_FALSE(m.curve_of_last_change(*five));
}

TEST(RenderMirror, ScrollRequestsNeedAStandingNode) {
  RenderMirror m;
  C tree = C::arr({C::u(28), C::u(3), C::map({{0, C::arr({child(node(1)), gate(9)})}, {3, C::u(1)},
                                              {4, C::arr({C::u(1), C::u(9)})}})});
  auto o = m.apply(tree.bytes());
  EXPECT_FALSE(o.scroll);
  EXPECT_EQ(lines(o).back(), "UnknownNode { Site = Scroll { }, Node = RenderNodeId { RawValue = 9 } }");
  C t = C::arr({C::u(28), C::u(0), C::map({{3, C::arr({C::u(1), C::u(1)})}, {5, C::u(0)}})});
  auto kept = m.apply(t.bytes());
  EXPECT_TRUE(kept.scroll);
  EXPECT_TRUE(kept.visibility_changed);
}

C destinations(std::vector<std::uint64_t> ids, int step) {
  std::vector<C> entries;
  for (auto id : ids) entries.push_back(C::arr({C::t("page"), node(id)}));
  C shape = C::map({{0, C::f(1)}, {1, C::u(4)}, {2, C::f(0)}, {3, C::f(0)}});
  C play = C::map({{0, shape}, {1, curve(0.3)}});
  C step_value = step == 0 ? C::null() : C::arr({C::u(static_cast<std::uint64_t>(step)), C::arr({play, play})});
  return C::arr({C::u(13), C::arr(entries), step_value});
}

TEST(RenderMirror, DestinationPropsPushPopAndClear) {
  RenderMirror m;
  auto first = apply(m, whole({child(with_props(1, C::names({{"destinations", destinations({30, 10, 20}, 0)}}), "nested_nav"))}));
  EXPECT_EQ(lines(first), Lines{"Stood 1 @0"});
  auto owner = std::get<std::shared_ptr<MirrorNode>>(m.members().at(RenderNodeId{1}));
  Ids in_order;
  for (const auto& p : owner->prop_nodes_in_id_order()) in_order.push_back(id_of(p).raw_value);
  EXPECT_EQ(in_order, (Ids{10, 20, 30}));
  auto kept = std::get<std::shared_ptr<MirrorNode>>(m.members().at(RenderNodeId{30}));

  auto push = apply(m, transaction({update(1, C::map({{0, C::names({{"destinations", destinations({30, 10, 20, 40}, 1)}})}}))}));
  EXPECT_EQ(lines(push), (Lines{"Stood 40", "PathChanged 1 before 20", "Updated 1"}));
  EXPECT_EQ(std::get<std::shared_ptr<MirrorNode>>(m.members().at(RenderNodeId{30})), kept);

  auto pop = apply(m, transaction({update(1, C::map({{0, C::names({{"destinations", destinations({30, 10, 20}, 2)}})}}))}));
  EXPECT_EQ(lines(pop), (Lines{"PathChanged 1 before 40", "Updated 1"}));
  EXPECT_TRUE(std::get<step::PathChanged>(pop.steps[0]).before->leaving);

  auto drop = apply(m, transaction({update(1, C::map({{0, C::names({{"destinations", destinations({30, 10}, 0)}})}}))}));
  EXPECT_EQ(lines(drop), (Lines{"Gone 20", "PathChanged 1 before 20", "Updated 1"}));

  auto twice = apply(m, transaction({update(1, C::map({{0, C::names({{"destinations", destinations({30, 50, 50}, 0)}})}}))}));
  EXPECT_EQ(lines(twice), (Lines{"Updated 1", "DuplicateNode { Site = Change { Index = 0 }, Node = RenderNodeId { RawValue = 50 } }"}));

  // Clearing the prop lets its roots go; a nested navigation without its
  // destinations then stands with unreadable props.
  auto clear = apply(m, transaction({update(1, C::map({{0, C::names({{"destinations", C::null()}})}}))}));
  ASSERT_EQ(lines(clear).size(), 4u);  // Gone for both roots, then Updated and the fault
  EXPECT_EQ(lines(clear)[2], "Updated 1");
  EXPECT_EQ(lines(clear)[3],
            "UnreadableProps { Site = Change { Index = 0 }, Node = RenderNodeId { RawValue = 1 }, "
            "Fault = MissingProp { Atom = nested_nav, Prop = destinations } }");
  EXPECT_EQ(standing_ids(m), (Ids{1}));
}

TEST(RenderMirror, NodePropsReplaceAndLeave) {
  RenderMirror m;
  auto node_value = [](std::uint64_t id) { return C::arr({C::u(20), child(node(id))}); };
  apply(m, whole({child(with_props(1, C::names({{"body", node_value(5)}})))}));
  EXPECT_EQ(standing_ids(m), (Ids{1, 5}));
  auto same_id = apply(m, transaction({update(1, C::map({{0, C::names({{"body", node_value(5)}})}}))}));
  EXPECT_EQ(lines(same_id), (Lines{"Updated 1", "DuplicateNode { Site = Change { Index = 0 }, Node = RenderNodeId { RawValue = 5 } }"}));
  auto number = apply(m, transaction({update(1, C::map({{0, C::names({{"body", C::arr({C::u(1), C::f(2)})}})}}))}));
  EXPECT_EQ(lines(number), (Lines{"Gone 5", "Updated 1"}));
  apply(m, transaction({update(1, C::map({{0, C::names({{"body", node_value(6)}})}}))}));
  auto owner = std::get<std::shared_ptr<MirrorNode>>(m.members().at(RenderNodeId{1}));
  EXPECT_TRUE(find_name(owner->values, "body"));
  EXPECT_EQ(lines(apply(m, transaction({remove(6)}))), Lines{"Gone 6"});
  EXPECT_FALSE(find_name(owner->values, "body"));
}

TEST(RenderMirror, DeepTreesAreWalkedWithoutRecursion) {
  RenderMirror m;
  apply(m, whole({child(node(1))}));
  // Each transaction inserts a chain of 100 nodes under the deepest one.
  std::uint64_t next = 2, deepest = 1;
  for (int round = 0; round < 100; ++round) {
    C chain = node(next + 99);
    for (std::uint64_t id = next + 98; id >= next; --id) chain = node(id, {chain});
    auto o = apply(m, transaction({insert(under(deepest), 0, child(chain))}));
    ASSERT_TRUE(o.faults.empty());
    deepest = next + 99;
    next += 100;
  }
  EXPECT_EQ(m.standing_nodes().size(), 10001u);
  auto gone = apply(m, transaction({remove(2)}));
  EXPECT_EQ(lines(gone), Lines{"Gone 2"});
  EXPECT_EQ(m.members().size(), 1u);
}

TEST(RenderMirror, DrawingStatesAreKeyedByType) {
  struct Ink {
    int strokes = 0;
  };
  RenderMirror m;
  int made = 0;
  auto make = [&] {
    ++made;
    return std::make_shared<Ink>();
  };
  m.drawing_states().get<Ink>(make).strokes = 3;
  EXPECT_EQ(m.drawing_states().get<Ink>(make).strokes, 3);
  EXPECT_EQ(made, 1);
}

TEST(RenderMirror, NamesInOrderFollowUtf16CodeUnits) {
  // U+FF61 sorts after U+10000 by code point, before it by UTF-16 code units.
  NameMap<RenderValue> values = {{"b", value::Bool{true}}, {"\xef\xbd\xa1", value::Bool{true}},
                                 {"\xf0\x90\x80\x80", value::Bool{true}}, {"a", value::Bool{true}}};
  EXPECT_EQ(RenderMirror::names_in_order(values),
            (std::vector<std::string>{"a", "b", "\xf0\x90\x80\x80", "\xef\xbd\xa1"}));
}

}  // namespace
}  // namespace tavrin::desktop::render_tree
