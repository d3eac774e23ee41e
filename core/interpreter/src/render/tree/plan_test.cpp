// Planning compiled nodes into planned trees: structure, the flags handed
// down, dependencies in their order, repeat parts, durations, decorations
// and the subtree summaries a consumer reads from one node.

#include "core/interpreter/src/render/tree/plan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

namespace tree = tavrin::interpreter::render::tree;
namespace compile = tavrin::interpreter::compile;
namespace expression = tavrin::interpreter::expression;
namespace motion = tavrin::interpreter::motion;
using compile::CompiledNode;
using compile::CompiledProp;

expression::ExpressionBox parsed(std::string_view text) {
  auto tree = expression::parse(text);
  EXPECT_TRUE(tree) << text;
  return tree ? *tree : nullptr;
}

compile::NodeBox make(std::string atom, const std::function<void(CompiledNode&)>& fill = {}) {
  auto node = std::make_shared<CompiledNode>();
  node->atom = std::move(atom);
  if (fill) fill(*node);
  return node;
}

void set_prop(CompiledNode& node, std::string name, CompiledProp::Value value) {
  node.props.insert(std::move(name), CompiledProp{std::move(value)});
}

compile::ActionList actions(std::initializer_list<const char*> names) {
  auto list = std::make_shared<std::vector<compile::CompiledAction>>();
  for (const char* name : names) list->push_back(compile::CompiledAction{name, {}, {}, {}, {}, {}, {}});
  return list;
}

compile::CompiledRepeat repeat_over(std::string_view source) {
  compile::CompiledRepeat repeat;
  repeat.source = parsed(source);
  repeat.item_names = std::make_shared<const std::vector<std::string>>(
      std::vector<std::string>{"item", "item_index", "item_first", "item_last"});
  return repeat;
}

std::shared_ptr<const motion::MotionAtom> press_atom(std::map<std::string, double> scalars) {
  auto atom = std::make_shared<motion::MotionAtom>();
  atom->kind = tavrin::interpreter::vocabulary::MotionKind::Press;
  atom->scalars = std::move(scalars);
  return atom;
}

tree::PlannedBox plan_root(const compile::NodeBox& node, tree::PlanContext& context) {
  return tree::plan_node(node, context, tree::instance_root_flags(*node));
}

std::vector<std::string> key_names(const tree::DependencySet& set) {
  std::vector<std::string> keys;
  for (const auto& key : set.keys) {
    std::string text;
    for (const auto& segment : key) {
      if (!text.empty()) text += ".";
      text += std::get<tree::PlanKey::Name>(segment.segment).name;
    }
    keys.push_back(text);
  }
  return keys;
}

TEST(RenderTreePlanning, BareStackAndBareButton) {
  tree::PlanContext context;
  const auto stack = plan_root(make("stack"), context);
  EXPECT_TRUE(stack->children.empty());
  EXPECT_TRUE(stack->slot_nodes.empty());
  EXPECT_FALSE(stack->nested);
  EXPECT_FALSE(stack->repeat);
  EXPECT_TRUE(stack->dependencies.keys.empty());
  EXPECT_EQ(stack->data_list, 2);
  EXPECT_EQ(stack->summary.root_mask, 0u);
  EXPECT_FALSE(stack->summary.interactive || stack->summary.accessible_text || stack->summary.has_text ||
               stack->summary.has_clock_thresholds || stack->summary.has_sensitive_input);
  EXPECT_EQ(stack->press.hover, 255);
  EXPECT_EQ(stack->press.mode, 2);
  EXPECT_TRUE(stack->is_root);
  EXPECT_FALSE(stack->is_screen);

  // A button is interactive by its type; pressable without a named style.
  const auto button = plan_root(make("button"), context);
  EXPECT_TRUE(button->summary.interactive);
  EXPECT_EQ(button->press.mode, 0);
  EXPECT_EQ(button->press.hover, 2);
  EXPECT_EQ(button->press.source, 2);  // the looks hold no default press motion

  context.looks.default_press = press_atom({});
  const auto with_default = plan_root(make("button"), context);
  EXPECT_EQ(with_default->press.motion, context.looks.default_press);
  EXPECT_EQ(with_default->press.source, 0);
  // A "press" prop that names no motion has none.
  const auto unnamed = plan_root(make("button", [](CompiledNode& n) {
    set_prop(n, "press", compile::PressValue{std::string("soft")});
  }), context);
  EXPECT_EQ(unnamed->press.motion, nullptr);
  EXPECT_EQ(unnamed->press.source, 2);
}

TEST(RenderTreePlanning, ScreensUnderNestedNavigationOnly) {
  const auto screen = make("screen");
  const auto host = make("stack", [&](CompiledNode& n) {
    compile::CompiledProp::Destinations destinations;
    destinations.destinations.insert("home", compile::Destination{std::nullopt, make("screen"), true});
    set_prop(n, "destinations", destinations);
    n.children = {screen, make("text")};
  });
  const auto plain = make("stack", [&](CompiledNode& n) { n.children = {screen}; });
  tree::PlanContext context;
  const auto hosted = tree::plan_node(host, context, tree::further_root_flags(false));
  ASSERT_EQ(hosted->children.size(), 2u);
  EXPECT_TRUE(hosted->children[0]->is_screen);
  EXPECT_FALSE(hosted->children[1]->is_screen);
  ASSERT_TRUE(hosted->nested);
  EXPECT_EQ(hosted->nested->prop, "destinations");
  ASSERT_EQ(hosted->nested->entries.size(), 1u);
  EXPECT_TRUE(hosted->nested->entries.at("home")->is_screen);
  const auto unhosted = tree::plan_node(plain, context, tree::further_root_flags(false));
  EXPECT_FALSE(unhosted->children[0]->is_screen);
}

TEST(RenderTreePlanning, TheLastNestedNavigationPropWins) {
  const auto node = make("stack", [](CompiledNode& n) {
    compile::CompiledProp::Destinations first;
    first.destinations.insert("a", compile::Destination{std::nullopt, make("text"), true});
    compile::CompiledProp::Destinations second;
    second.destinations.insert("b", compile::Destination{std::nullopt, make("stack"), true});
    second.destinations.insert("c", compile::Destination{std::nullopt, make("stack"), true});
    set_prop(n, "first", first);
    set_prop(n, "second", second);
  });
  tree::PlanContext context;
  const auto planned = plan_root(node, context);
  ASSERT_TRUE(planned->nested);
  EXPECT_EQ(planned->nested->prop, "second");
  EXPECT_EQ(planned->nested->entries.size(), 2u);
  EXPECT_FALSE(planned->nested->entries.contains("a"));
  EXPECT_EQ(key_names(planned->dependencies), (std::vector<std::string>{"nested_nav path"}));
  // The entries' text does not count for the host's has-text summary.
  EXPECT_FALSE(planned->summary.has_text);
}

TEST(RenderTreePlanning, DependenciesInTheirFixedOrder) {
  const auto node = make("chat_room", [](CompiledNode& n) {
    n.visible = parsed("local.shown");
    n.identity = parsed("params.id");
    set_prop(n, "title", CompiledProp::Template{parsed("data.title")});
    set_prop(n, "source", compile::WritePath{true, "data.draft.text"});
    set_prop(n, "count", CompiledProp::ExpressionNumber{2.0});
    set_prop(n, "wide_column", true);
    n.look.hit_disabled = parsed("local.busy");
    n.motion.emplace();
    n.motion->animate_on = parsed("local.tick");
  });
  tree::PlanContext context;
  const auto planned = plan_root(node, context);
  EXPECT_EQ(key_names(planned->dependencies),
            (std::vector<std::string>{"local.shown", "params.id", "data.title", "data.draft.text", "local.busy",
                                      "device.chat_bubble_color", "character.bubble_tint", "device.screen_width",
                                      "local.tick"}));
  EXPECT_EQ(context.root_names.find("local"), 0u);
  EXPECT_EQ(context.root_names.find("character"), 4u);
  EXPECT_EQ(planned->summary.root_mask, 0b11111u);
  EXPECT_EQ(planned->surface_marker, 2);
}

TEST(RenderTreePlanning, ClockThresholdsOfTheVisibleConditionAndTheSubtree) {
  const auto node = make("stack", [](CompiledNode& n) {
    n.children = {make("text", [](CompiledNode& c) { c.visible = parsed("device.now_epoch_ms < data.ends"); })};
  });
  tree::PlanContext context;
  const auto planned = plan_root(node, context);
  const auto& child = *planned->children[0];
  ASSERT_EQ(child.visible_thresholds.size(), 1u);
  EXPECT_FALSE(child.visible_thresholds[0].flips_after);
  EXPECT_EQ(child.dependencies.thresholds.size(), 1u);
  EXPECT_TRUE(child.summary.has_clock_thresholds);
  EXPECT_TRUE(planned->summary.has_clock_thresholds);
  EXPECT_TRUE(planned->summary.has_text);
  EXPECT_TRUE(planned->summary.accessible_text);
}

TEST(RenderTreePlanning, RepeatsDataListsAndLateRootBits) {
  const struct {
    const char* source;
    std::uint8_t data_list;
    std::uint8_t scroll_kind;
  } cases[] = {
      {"data.items", 0, 1}, {"data.sections", 1, 1}, {"data.items.more", 2, 0}, {"params.items", 2, 0},
      {"data", 2, 0},
  };
  for (const auto& c : cases) {
    tree::PlanContext context;
    const auto planned = plan_root(make("stack", [&](CompiledNode& n) { n.repeat = repeat_over(c.source); }),
                                   context);
    EXPECT_EQ(planned->data_list, c.data_list) << c.source;
    EXPECT_EQ(planned->scroll_kind, c.scroll_kind) << c.source;
    EXPECT_EQ(tree::data_list_kind(*parsed(c.source)), c.data_list) << c.source;
  }

  // The subtree is planned before the repeat part: "item" gets bit 0 from
  // the child, "data" bit 1 from the repeat's source.
  const auto node = make("stack", [](CompiledNode& n) {
    n.repeat = repeat_over("data.items");
    n.repeat->where = parsed("item.done == false");
    n.children = {make("text", [](CompiledNode& c) { c.visible = parsed("item.title != ''"); })};
  });
  tree::PlanContext context;
  const auto planned = plan_root(node, context);
  ASSERT_TRUE(planned->repeat);
  EXPECT_EQ(context.root_names.find("item"), 0u);
  EXPECT_EQ(context.root_names.find("data"), 1u);
  EXPECT_EQ(key_names(planned->repeat->dependencies), (std::vector<std::string>{"data.items", "item.done"}));
  EXPECT_EQ(planned->repeat->name_masks, (std::array<std::uint64_t, 4>{1, 0, 0, 0}));
  EXPECT_TRUE(planned->dependencies.keys.empty());
  EXPECT_EQ(planned->summary.root_mask, 0b11u);
}

TEST(RenderTreePlanning, ProtectedPanelsKeepTheirOwnSensitivity) {
  const auto password = make("text_input", [](CompiledNode& n) {
    set_prop(n, "content_type", CompiledProp::Text{"password"});
  });
  const auto panel = make("protected_panel", [&](CompiledNode& n) { n.children = {password}; });
  const auto node = make("stack", [&](CompiledNode& n) { n.children = {panel, make("text_input")}; });
  tree::PlanContext context;
  const auto planned = plan_root(node, context);
  EXPECT_TRUE(planned->children[0]->children[0]->sensitive);
  EXPECT_TRUE(planned->children[0]->children[0]->summary.has_sensitive_input);
  EXPECT_FALSE(planned->children[0]->summary.has_sensitive_input);
  EXPECT_TRUE(planned->children[0]->summary.has_protected_panel);
  EXPECT_FALSE(planned->summary.has_sensitive_input);
  EXPECT_TRUE(planned->summary.has_protected_panel);

  const struct {
    const char* name;
    std::function<void(CompiledNode&)> fill;
    bool sensitive;
  } inputs[] = {
      {"secure true", [](CompiledNode& n) { set_prop(n, "secure", true); }, true},
      {"one-time code", [](CompiledNode& n) { set_prop(n, "content_type", CompiledProp::Text{"one_time_code"}); },
       true},
      {"an email", [](CompiledNode& n) { set_prop(n, "content_type", CompiledProp::Text{"email"}); }, false},
      {"secure from an expression",
       [](CompiledNode& n) { set_prop(n, "secure", CompiledProp::ExpressionBool{parsed("local.hide")}); }, false},
  };
  for (const auto& input : inputs) {
    EXPECT_EQ(tree::is_sensitive(*make("text_input", input.fill)), input.sensitive) << input.name;
  }
  EXPECT_FALSE(tree::is_sensitive(*make("text", [](CompiledNode& n) { set_prop(n, "secure", true); })));
}

TEST(RenderTreePlanning, DurationsRoundToTheNearestNanosecondAndSaturate) {
  const struct {
    double seconds;
    tree::Duration duration;
  } cases[] = {
      {-1, {0, 0}},
      {0, {0, 0}},
      {std::numeric_limits<double>::quiet_NaN(), {0, 0}},
      {0.25, {0, 250'000'000}},
      {1.5, {1, 500'000'000}},
      // 976562.5 ns and 2929687.5 ns: ties go to the even nanosecond.
      {1.0 / 1024, {0, 976'562}},
      {3.0 / 1024, {0, 2'929'688}},
      {1e30, tree::kLongestDuration},
      {std::numeric_limits<double>::infinity(), tree::kLongestDuration},
  };
  for (const auto& c : cases) EXPECT_EQ(tree::duration_from_seconds(c.seconds), c.duration) << c.seconds;

  EXPECT_EQ(tree::saturating_add({1, 999'999'999}, {0, 1}), (tree::Duration{2, 0}));
  EXPECT_EQ(tree::saturating_add(tree::kLongestDuration, {0, 1}), tree::kLongestDuration);
  EXPECT_EQ(tree::saturating_add({~std::uint64_t{0}, 500'000'000}, {0, 600'000'000}), tree::kLongestDuration);
  // A step of -1 s adds nothing to a total.
  EXPECT_EQ(tree::saturating_add({2, 0}, tree::duration_from_seconds(-1)), (tree::Duration{2, 0}));
}

TEST(RenderTreePlanning, PrimaryPhaseOfANamedMotion) {
  using Phases = std::vector<tree::MotionPhase>;
  const struct {
    Phases phases;
    const char* primary;
  } cases[] = {
      {Phases{{"enter", 0, 0.2}, {"exit", 0, 0.3}}, "exit"},
      {Phases{{"enter", 0, 0.2}, {"pop", 0, 0.3}}, "enter"},
      {Phases{{"pop", 0, 0.2}, {"push", 0, 0.3}}, nullptr},
      {Phases{{"pop", 0, 0.2}}, "pop"},
      {Phases{{"main", 0, 0.1}, {"enter", 0, 0.2}}, "main"},
      {Phases{}, nullptr},
  };
  for (const auto& c : cases) {
    const auto* primary = tree::primary_phase(c.phases);
    if (c.primary == nullptr) {
      EXPECT_EQ(primary, nullptr);
    } else {
      ASSERT_NE(primary, nullptr) << c.primary;
      EXPECT_EQ(primary->name, c.primary);
    }
  }
}

TEST(RenderTreePlanning, PressTintsHandedDown) {
  // A painted button whose press motion has "tint_opacity" 0.2 and no value
  // on dark tints its children (0.2, 0.2); a press surface below it shows
  // the tint (mode 1); a plain node passes it on unchanged.
  auto button_with = [](std::map<std::string, double> scalars) {
    return make("button", [scalars](CompiledNode& n) {
      set_prop(n, "press", compile::PressValue{press_atom(scalars)});
      n.look.background = compile::ColorOrGradient{compile::Rgba{1, 2, 3, 1}};
      auto surface = make("shape", [](CompiledNode& c) {
        c.look.add_mark(compile::NodeMark::PressSurface);
        set_prop(c, "press_surface", true);
      });
      n.children = {make("stack", [surface](CompiledNode& c) { c.children = {surface}; })};
    });
  };
  tree::PlanContext context;
  context.looks.has_tint_color = true;
  const auto tinted = plan_root(button_with({{"tint_opacity", 0.2}}), context);
  EXPECT_EQ(tinted->child_tint, (tree::PressTint{true, 0.2, 0.2}));
  const auto& stack = *tinted->children[0];
  EXPECT_EQ(stack.press.hover, 255);
  EXPECT_EQ(stack.child_tint, tinted->child_tint);
  const auto& surface = *stack.children[0];
  EXPECT_EQ(surface.press.mode, 1);
  EXPECT_TRUE(surface.press.pressed_state);
  EXPECT_EQ(surface.press.tint_opacity, 0.2);
  EXPECT_TRUE(surface.press.press_surface);
  EXPECT_TRUE(surface.style_members & (std::uint64_t{1} << 29));
  EXPECT_TRUE(tinted->style_members & (std::uint64_t{1} << 29));

  const auto dark = plan_root(button_with({{"tint_opacity", 0.2}, {"tint_opacity_on_dark", 0.4}}), context);
  EXPECT_EQ(dark->child_tint, (tree::PressTint{true, 0.2, 0.4}));
  const auto none = plan_root(button_with({{"tint_opacity", 0}}), context);
  EXPECT_FALSE(none->child_tint.present);
  EXPECT_EQ(none->children[0]->children[0]->press.mode, 2);
}

TEST(RenderTreePlanning, LazyStacksAndMarkdownModes) {
  const struct {
    const char* name;
    std::function<void(CompiledNode&)> fill;
    bool eager;
    std::uint8_t mode;
  } stacks[] = {
      {"lazy false, lazy in fixed extent",
       [](CompiledNode& n) {
         set_prop(n, "lazy", false);
         set_prop(n, "lazy_in_fixed_extent", true);
       },
       false, 2},
      {"the same under eager stacks",
       [](CompiledNode& n) { set_prop(n, "lazy_in_fixed_extent", true); }, true, 1},
      {"lazy from an expression",
       [](CompiledNode& n) { set_prop(n, "lazy", CompiledProp::ExpressionBool{parsed("local.lazy")}); }, false, 0},
      {"not lazy", {}, false, 0},
  };
  for (const auto& c : stacks) {
    tree::PlanContext context;
    EXPECT_EQ(tree::plan_node(make("stack", c.fill), context, tree::further_root_flags(c.eager))->lazy_mode, c.mode)
        << c.name;
  }

  auto literal_template = std::make_shared<expression::Expression>();
  literal_template->node = expression::Template{{
      expression::TemplatePiece{std::make_shared<const std::string>("Read ")},
      expression::TemplatePiece{parsed("true ? 'the terms' : 'nothing'")},
  }};
  auto text_with = [&](bool definition_origin, expression::ExpressionBox content) {
    return make("text", [=](CompiledNode& n) {
      set_prop(n, "markdown", true);
      if (definition_origin) set_prop(n, "link_origin", CompiledProp::Text{"definition"});
      set_prop(n, "content", CompiledProp::Template{content});
    });
  };
  tree::PlanContext context;
  EXPECT_EQ(plan_root(text_with(true, literal_template), context)->markdown_mode, 1);
  EXPECT_EQ(plan_root(text_with(false, literal_template), context)->markdown_mode, 2);
  EXPECT_EQ(plan_root(text_with(true, parsed("data.body")), context)->markdown_mode, 2);
  EXPECT_EQ(plan_root(make("text"), context)->markdown_mode, 255);
}

TEST(RenderTreePlanning, LazyModesAtEmission) {
  namespace rw = tavrin::interpreter::render::wire;
  namespace ir = tavrin::interpreter::render;
  auto lazy_value = [](const rw::Props& props) -> std::optional<bool> {
    for (const auto& [name, value] : props) {
      if (name == "lazy") return std::get<bool>(std::get<ir::RenderValue>(value.value).value);
    }
    return std::nullopt;
  };
  const rw::Props written = {{"lazy", rw::WireValue{ir::RenderValue{false}}},
                             {"axis", rw::WireValue{ir::RenderValue{std::string("v")}}}};
  const struct {
    std::uint8_t mode;
    bool suppress;
    std::optional<bool> lazy;
    std::size_t count;
  } cases[] = {
      {0, false, false, 2}, {0, true, false, 2}, {1, false, std::nullopt, 1},
      {2, false, true, 2},  {2, true, std::nullopt, 1},
  };
  for (const auto& c : cases) {
    auto props = written;
    tree::apply_lazy_mode(c.mode, c.suppress, props);
    EXPECT_EQ(lazy_value(props), c.lazy) << int{c.mode} << c.suppress;
    EXPECT_EQ(props.size(), c.count) << int{c.mode} << c.suppress;
  }
}

TEST(RenderTreePlanning, AccessibilityGroups) {
  auto tappable = [](std::string atom, std::function<void(CompiledNode&)> more = {}) {
    return make(std::move(atom), [more](CompiledNode& n) {
      n.on.insert("tap", actions({"open"}));
      if (more) more(n);
    });
  };
  const struct {
    const char* name;
    compile::NodeBox node;
    tree::AccessibilityGroup group;
  } cases[] = {
      {"a tappable stack with nothing to say", tappable("stack"), {2, false}},
      {"a tappable stack with text below", tappable("stack", [](CompiledNode& n) { n.children = {make("text")}; }),
       {0, true}},
      {"a tappable labelled stack with a button", tappable("stack", [](CompiledNode& n) {
         set_prop(n, "accessibility_label", CompiledProp::Text{"Row"});
         n.children = {make("button")};
       }),
       {1, true}},
      {"a labelled stack", make("stack", [](CompiledNode& n) {
         set_prop(n, "accessibility_label", CompiledProp::Text{"Row"});
       }),
       {0, false}},
      {"an image", tappable("image"), {4, true}},
      {"a QR code", make("qr_code"), {0, false}},
      {"a toggle with a passive label", make("toggle", [](CompiledNode& n) { set_prop(n, "label", make("text")); }),
       {0, true}},
      {"a toggle with an active label", make("toggle", [](CompiledNode& n) { set_prop(n, "label", make("button")); }),
       {2, false}},
      {"a tappable text", tappable("text"), {0, true}},
      {"a tappable avatar with a button", tappable("avatar", [](CompiledNode& n) { n.children = {make("button")}; }),
       {2, false}},
      {"a button", make("button"), {2, false}},
  };
  for (const auto& c : cases) {
    tree::PlanContext context;
    EXPECT_EQ(plan_root(c.node, context)->accessibility, c.group) << c.name;
  }
}

TEST(RenderTreePlanning, EmbeddedRoutesAndRuntimePictures) {
  const auto node = make("stack", [](CompiledNode& n) {
    n.children = {
        make("embedded_screen", [](CompiledNode& c) { set_prop(c, "route", CompiledProp::Text{"settings"}); }),
        make("embedded_screen", [](CompiledNode& c) { set_prop(c, "route", CompiledProp::Template{parsed("data.r")}); }),
        make("avatar", [](CompiledNode& c) {
          set_prop(c, "badge_runtime_path", CompiledProp::Template{parsed("data.badge")});
          set_prop(c, "runtime_path", CompiledProp::Template{parsed("data.photo")});
        }),
    };
  });
  tree::PlanContext context;
  const auto planned = plan_root(node, context);
  EXPECT_EQ(tavrin::interpreter::embedded_screen::route(*planned->children[0]->compiled), "settings");
  EXPECT_EQ(tavrin::interpreter::embedded_screen::route(*planned->children[1]->compiled), std::nullopt);
  EXPECT_TRUE(planned->children[0]->summary.has_embedded_route);
  EXPECT_FALSE(planned->children[1]->summary.has_embedded_route);
  EXPECT_EQ(planned->children[2]->runtime_pictures, (std::vector<std::uint8_t>{0, 1}));
  EXPECT_TRUE(planned->summary.has_embedded_route);
  EXPECT_TRUE(planned->summary.has_runtime_pictures);
}

TEST(RenderTreePlanning, AnInstancesRootsShareOnePass) {
  auto lazy = [](CompiledNode& n) { set_prop(n, "lazy", true); };
  const std::vector<tree::PlanRoot> roots = {
      {make("screen", [&](CompiledNode& n) {
         n.visible = parsed("local.ready");
         n.children = {make("stack", lazy)};
       }), 0},
      {make("stack", [&](CompiledNode& n) {
         n.visible = parsed("overlay.menu.armed && local.ready");
         n.children = {make("stack", lazy)};
       }), 1},
      {make("stack", [&](CompiledNode& n) { n.children = {make("stack", lazy)}; }), 2},
  };
  tree::PlanContext context;
  const auto planned = tree::plan_entry(roots, context);
  ASSERT_EQ(planned.size(), 3u);
  EXPECT_TRUE(planned[0]->is_root && planned[0]->is_screen);
  EXPECT_FALSE(planned[1]->is_root || planned[1]->is_screen);
  // One root name table for the pass: "local" keeps its bit in every root.
  EXPECT_EQ(planned[0]->summary.root_mask, 0b01u);
  EXPECT_EQ(planned[1]->summary.root_mask, 0b11u);
  // Only roots of kind 2 plan their stacks eagerly.
  EXPECT_EQ(planned[0]->children[0]->lazy_mode, 2);
  EXPECT_EQ(planned[1]->children[0]->lazy_mode, 2);
  EXPECT_EQ(planned[2]->children[0]->lazy_mode, 1);
}

TEST(RenderTreePlanning, ButtonsWithALeavingTap) {
  tree::PlanContext context;
  const auto close = plan_root(make("button", [](CompiledNode& n) {
    n.on.insert("tap", actions({"pop", "close_surface"}));
    n.children = {make("text")};
  }), context);
  EXPECT_TRUE(close->dismissing_tap);
  const auto other = plan_root(make("button", [](CompiledNode& n) { n.on.insert("tap", actions({"open"})); }),
                               context);
  EXPECT_FALSE(other->dismissing_tap);
}

}  // namespace
