#include <gtest/gtest.h>

#include "desktop/RenderWire/render_decoders.h"
#include "desktop/RenderWire/render_test_support.h"
#include "desktop/WireBytes/testing/cbor_builder.h"

namespace tavrin::desktop::render_wire {
namespace {

using testing::C;

TEST(NodeDecoder, RequiredKeysAndDefaults) {
  auto plain = read_whole(C::map({{0, C::u(5)}, {1, C::t("text")}}), decode::node);
  ASSERT_FALSE(fault_of(plain));
  const auto& n = *std::get<std::shared_ptr<const RenderNode>>(plain);
  EXPECT_EQ(n.id, RenderNodeId{5});
  EXPECT_EQ(n.atom, "text");
  EXPECT_TRUE(n.props.empty());
  EXPECT_EQ(n.style, empty_style());
  EXPECT_TRUE(n.children.empty());
  EXPECT_TRUE(std::holds_alternative<LoadingUnmarked>(n.loading));
  EXPECT_FALSE(n.entrance.play);
  EXPECT_TRUE(n.entrance.mount_plays.empty());
  EXPECT_EQ(fault_of(read_whole(C::map({{1, C::t("text")}}), decode::node)), malformed(0, "a node with id and atom"));
  EXPECT_EQ(fault_of(read_whole(C::map({{0, C::u(5)}}), decode::node)), malformed(0, "a node with id and atom"));
}

TEST(NodeDecoder, StylesStayInsideTheDeclaredMembers) {
  // Padding top (wire 0) carried, declared: accepted; not declared: refused.
  auto declared = C::map({{0, C::u(1)}, {1, C::t("stack")}, {3, C::map({{0, C::f(4)}})}, {13, C::arr({C::u(0)})}});
  EXPECT_FALSE(fault_of(read_whole(declared, decode::node)));
  auto undeclared = C::map({{0, C::u(1)}, {1, C::t("stack")}, {3, C::map({{0, C::f(4)}})}, {13, C::arr({C::u(1)})}});
  EXPECT_EQ(fault_of(read_whole(undeclared, decode::node)), malformed(0, "a style whose members are inside the declared set"));
  // The style check comes before the required keys.
  EXPECT_EQ(fault_of(read_whole(C::map({{3, C::map({{0, C::f(4)}})}}), decode::node)),
            malformed(0, "a style whose members are inside the declared set"));
  auto declares_only = C::map({{0, C::u(1)}, {1, C::t("stack")}, {13, C::arr({C::u(5), C::u(26)})}});
  auto got = read_whole(declares_only, decode::node);
  ASSERT_FALSE(fault_of(got));
  EXPECT_EQ(std::get<std::shared_ptr<const RenderNode>>(got)->style_members,
            only(RenderStyleMember::Height) | only(RenderStyleMember::MinWidth));
  EXPECT_EQ(fault_of(read_whole(C::arr({C::u(4), C::u(4)}), decode::style_members)),
            malformed(2, "style members in ascending order"));
  EXPECT_EQ(fault_of(read_whole(C::arr({C::u(7)}), decode::style_members)), malformed(1, "a style member"));
}

TEST(NodeDecoder, ChildrenGatesLoadingAndElements) {
  auto gate = read_whole(C::arr({C::u(1), C::u(9), C::u(0), C::null()}), decode::child);
  ASSERT_FALSE(fault_of(gate));
  const auto& g = std::get<RenderGate>(std::get<RenderChild>(gate));
  EXPECT_EQ(g.id, RenderNodeId{9});
  EXPECT_EQ(g.layout, RenderGateLayout::Container);
  EXPECT_FALSE(g.node);
  EXPECT_EQ(fault_of(read_whole(C::arr({C::u(2), C::u(0)}), decode::child)), malformed(0, "a child"));

  auto node_with = [](std::uint64_t key, C value) {
    return C::map({{0, C::u(1)}, {1, C::t("text")}, {key, std::move(value)}});
  };
  auto loading_of = [&](C map) {
    auto got = read_whole(node_with(8, std::move(map)), decode::node);
    if (auto f = fault_of(got)) return std::variant<RenderLoading, RenderWireFault>(*f);
    return std::variant<RenderLoading, RenderWireFault>(std::get<std::shared_ptr<const RenderNode>>(got)->loading);
  };
  using L = std::variant<RenderLoading, RenderWireFault>;
  EXPECT_EQ(loading_of(C::map({{1, C::b(true)}, {2, C::b(true)}})), L(LoadingInert{true}));
  EXPECT_EQ(loading_of(C::map({{0, C::b(true)}, {1, C::b(true)}})), L(LoadingBoned{false}));
  EXPECT_EQ(loading_of(C::map({{0, C::b(true)}})),
            L(malformed(10, "a loading mark whose boned and boundary flags come with inert")));
  EXPECT_EQ(loading_of(C::map({})), L(LoadingUnmarked{}));

  EXPECT_EQ(fault_of(read_whole(node_with(17, C::map({{0, C::u(0)}, {1, C::u(0)}, {2, C::t("")}})), decode::node)),
            malformed(16, "an element's name that is not empty"));
  EXPECT_EQ(fault_of(read_whole(node_with(17, C::map({{0, C::u(0)}})), decode::node)),
            malformed(10, "an element with form and seat"));
  EXPECT_EQ(fault_of(read_whole(node_with(7, C::arr({C::u(5), C::f(1)})), decode::node)), malformed(10, "a gesture"));
}

TEST(TransactionDecoder, ChangesUpdatesAndDefaults) {
  auto empty = read_whole(C::map({}), decode::transaction);
  ASSERT_FALSE(fault_of(empty));
  const auto& t = std::get<RenderTransaction>(empty);
  EXPECT_TRUE(t.changes.empty());
  EXPECT_FALSE(t.scroll);
  ASSERT_TRUE(std::holds_alternative<AnimationScoped>(t.animation));
  EXPECT_TRUE(std::get<AnimationScoped>(t.animation).scopes.empty());
  EXPECT_FALSE(t.content_visibility);

  EXPECT_EQ(fault_of(read_whole(C::arr({C::u(4), C::u(1)}), decode::change)), malformed(0, "a render change"));
  EXPECT_EQ(fault_of(read_whole(C::arr({C::u(8), C::u(1)}), decode::change)), malformed(0, "a render change"));
  auto remove = read_whole(C::arr({C::u(6), C::u(3), C::null()}), decode::change);
  ASSERT_FALSE(fault_of(remove));
  EXPECT_EQ(std::get<ChangeRemove>(std::get<RenderChange>(remove)).node, RenderNodeId{3});
  EXPECT_FALSE(std::get<ChangeRemove>(std::get<RenderChange>(remove)).exit);

  auto clear = read_whole(C::arr({C::u(3), C::u(8), C::map({{0, C::names({{"title", C::null()}})}})}), decode::change);
  ASSERT_FALSE(fault_of(clear));
  const auto& u = std::get<ChangeUpdate>(std::get<RenderChange>(clear));
  EXPECT_EQ(u.node, RenderNodeId{8});
  ASSERT_EQ(u.props.size(), 1u);
  EXPECT_EQ(u.props[0].first, "title");
  EXPECT_FALSE(u.props[0].second.value);
  EXPECT_FALSE(u.style);
  EXPECT_FALSE(u.motion);
  EXPECT_FALSE(u.fixed_uses);

  EXPECT_EQ(fault_of(read_whole(C::arr({C::u(2), C::u(0)}), decode::scroll)), malformed(0, "a scroll request"));
  EXPECT_EQ(fault_of(read_whole(C::arr({C::u(0), C::u(1), C::u(2), C::f(0)}), decode::scroll)),
            malformed(3, "a scroll alignment"));
  EXPECT_EQ(fault_of(read_whole(C::arr({C::u(3)}), decode::parent)), malformed(0, "a render parent"));
  EXPECT_EQ(fault_of(read_whole(C::map({{4, C::arr({C::u(2)})}}), decode::transaction)),
            malformed(2, "a transaction animation"));
  EXPECT_EQ(fault_of(read_whole(C::map({}), decode::whole_tree)),
            malformed(0, "a whole tree with its content visibility"));
  EXPECT_EQ(fault_of(read_whole(C::map({{2, C::u(2)}, {3, C::u(0)}}), decode::whole_tree)),
            malformed(2, "a whole tree animation"));
}

}  // namespace
}  // namespace tavrin::desktop::render_wire
