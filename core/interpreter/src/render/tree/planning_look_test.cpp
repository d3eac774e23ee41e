// The planning look resolved from a definition's tokens and motion section,
// the typing wave and the change flags of two render settings.

#include "core/interpreter/src/render/tree/planning_look.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "core/base/json_text.h"

namespace {

namespace tree = tavrin::interpreter::render::tree;
namespace compile = tavrin::interpreter::compile;
namespace motion = tavrin::interpreter::motion;
using tavrin::json::JsonValue;

std::shared_ptr<const motion::MotionAtoms> motions_of(std::string_view text) {
  auto json = tavrin::json::parse(text);
  EXPECT_TRUE(json) << text;
  auto section = motion::read_motion_section(*json);
  EXPECT_TRUE(section) << text;
  return std::make_shared<const motion::MotionAtoms>(section ? *section : motion::MotionAtoms{});
}

compile::DesignTokens skeleton_tokens() {
  compile::DesignTokens tokens;
  tokens.colors.insert("surfaceScreen", compile::ColorPair{compile::Rgba{255, 255, 255, 1}, compile::Rgba{0, 0, 0, 0.5}});
  tokens.colors.insert("surfaceFillSoft", compile::Rgba{240, 240, 240, 1});
  tokens.radius.insert("radiusTile", 12);
  return tokens;
}

constexpr std::string_view kSweep = R"({"skeleton-sweep": {"kind": "shimmer", "scalars": {"period": 1.4}}})";

TEST(PlanningLook, SkeletonOnlyWhenEverySourceIsThere) {
  const auto full = tree::PlanningLook::resolve(skeleton_tokens(), motions_of(kSweep), 0);
  ASSERT_TRUE(full.skeleton);
  EXPECT_EQ(full.skeleton->period, 1.4);
  EXPECT_EQ(full.skeleton->corner_radius, 12);
  EXPECT_EQ(full.skeleton->highlight_width, 96.0);
  // The default highlight opacity 0.6 on a pair with alphas 1 and 0.5.
  const auto& highlight = std::get<compile::ColorPair>(full.skeleton->highlight);
  EXPECT_EQ(highlight.light.alpha, 0.6);
  EXPECT_EQ(highlight.dark.alpha, 0.3);
  EXPECT_EQ(std::get<compile::Rgba>(full.skeleton->base).red, 240);

  const struct {
    const char* name;
    std::function<void(compile::DesignTokens&)> tokens;
    std::string_view motions;
  } missing[] = {
      {"no tile radius", [](compile::DesignTokens& t) { t.radius = {}; }, kSweep},
      {"no screen colour",
       [](compile::DesignTokens& t) {
         compile::DesignTokens other;
         other.colors.insert("surfaceFillSoft", compile::Rgba{1, 1, 1, 1});
         other.radius.insert("radiusTile", 12);
         t = other;
       },
       kSweep},
      {"a zero period", {}, R"({"skeleton-sweep": {"kind": "shimmer", "scalars": {"period": 0}}})"},
      {"a negative period", {}, R"({"skeleton-sweep": {"kind": "shimmer", "scalars": {"period": -1}}})"},
      {"no sweep motion", {}, R"({})"},
  };
  for (const auto& c : missing) {
    auto tokens = skeleton_tokens();
    if (c.tokens) c.tokens(tokens);
    EXPECT_FALSE(tree::PlanningLook::resolve(tokens, motions_of(c.motions), 0).skeleton) << c.name;
  }
}

TEST(PlanningLook, MotionsAndTexts) {
  const auto motions = motions_of(R"({
    "press-scale": {"kind": "press"},
    "gradient-sweep": {"kind": "shimmer"},
    "ellipsis-cycle": {"kind": "ellipsis", "scalars": {"period": 0.9}},
    "popover-in": {"kind": "curve", "curves": {"main": {"type": "ease", "kind": "out", "duration": 0.2}}},
    "reorder-lift": {"kind": "press", "reduce_motion": "freeze", "scalars": {"scale": 1.04},
                     "curves": {"main": {"type": "ease", "kind": "in", "duration": 0.1}}}
  })");
  compile::DesignTokens tokens;
  tokens.colors.insert("textPrimary", compile::Rgba{26, 29, 34, 1});
  const auto look = tree::PlanningLook::resolve(tokens, motions, 0);
  ASSERT_TRUE(look.press_scale);
  EXPECT_EQ(look.press_scale.get(), &motions->at("press-scale"));
  // "gradient-sweep" without a period is absent.
  EXPECT_FALSE(look.gradient_sweep);
  ASSERT_TRUE(look.ellipsis_cycle);
  EXPECT_EQ(look.ellipsis_cycle->period, 0.9);
  EXPECT_TRUE(look.popover_entrance);
  EXPECT_TRUE(look.text_color);
  EXPECT_FALSE(look.link_color);
  EXPECT_EQ(look.reorder_lift.scale, 1.04);
  EXPECT_TRUE(look.reorder_lift.main);
  EXPECT_FALSE(look.reorder_lift.enter);
  EXPECT_EQ(look.reorder_lift.reduce_motion, 1);
  EXPECT_EQ(look.reorder_step.reduce_motion, 2);
  EXPECT_FALSE(look.reorder_step.main);
  EXPECT_EQ(look.profile_qr_text, "Profile QR code");
  // Buttons press with the "press-scale" motion.
  EXPECT_EQ(tree::plan_looks(look).default_press, look.press_scale);
}

TEST(PlanningLook, TypingWaves) {
  const auto motions = motions_of(R"({
    "bare": {"kind": "typing"},
    "set": {"kind": "typing", "scalars": {"period": 0.8, "phase_step": 0.2, "amplitude": -3}},
    "zero": {"kind": "typing", "scalars": {"period": 0}},
    "tiny": {"kind": "typing", "scalars": {"period": 5e-324}}
  })");
  auto box = [&](const char* name) { return tree::MotionBox(motions, &motions->at(name)); };
  const auto bare = tree::TypingWave::read(box("bare"));
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->period, 1);
  EXPECT_EQ(bare->phase_step, 0);
  EXPECT_EQ(bare->amplitude, 0);
  const auto set = tree::TypingWave::read(box("set"));
  ASSERT_TRUE(set);
  EXPECT_EQ(set->period, 0.8);
  EXPECT_EQ(set->amplitude, -3);
  EXPECT_FALSE(tree::TypingWave::read(box("zero")));
  EXPECT_TRUE(tree::TypingWave::read(box("tiny")));
  EXPECT_FALSE(tree::is_valid_period(std::numeric_limits<double>::infinity()));
  EXPECT_FALSE(tree::is_valid_period(std::nan("")));
}

TEST(RenderSettings, ChangeFlags) {
  using Flags = std::array<std::uint8_t, 6>;
  const tree::RenderSettings base{{"menu", "sheet"}, std::nullopt, {}, 0, 1.0, 7, {0, 1}, 1};
  const struct {
    const char* name;
    std::function<void(tree::RenderSettings&)> change;
    Flags flags;
  } cases[] = {
      {"nothing", {}, Flags{}},
      {"another text scale", [](tree::RenderSettings& s) { s.text_scale = 0.0; }, Flags{1, 0, 0, 0, 0, 0}},
      {"a NaN text scale", [](tree::RenderSettings& s) { s.text_scale = std::nan(""); }, Flags{1, 0, 0, 0, 0, 0}},
      {"overlay names reordered", [](tree::RenderSettings& s) { s.overlay_names = {"sheet", "menu"}; },
       Flags{0, 0, 0, 1, 0, 0}},
      {"still", [](tree::RenderSettings& s) { s.still = 1; }, Flags{0, 1, 0, 0, 0, 0}},
      {"appended items", [](tree::RenderSettings& s) { s.appended_items = JsonValue::null(); },
       Flags{0, 1, 0, 0, 0, 0}},
      {"a keyed value", [](tree::RenderSettings& s) { s.keyed["a"] = JsonValue::from_number(1); },
       Flags{0, 1, 0, 0, 0, 0}},
      {"appearance", [](tree::RenderSettings& s) { s.appearance[1] = 0; }, Flags{0, 0, 1, 0, 0, 0}},
      {"volatile generation", [](tree::RenderSettings& s) { ++s.volatile_generation; }, Flags{0, 0, 0, 0, 1, 0}},
      {"motion level", [](tree::RenderSettings& s) { s.motion_level = 2; }, Flags{0, 0, 0, 0, 0, 1}},
  };
  for (const auto& c : cases) {
    auto changed = base;
    if (c.change) c.change(changed);
    EXPECT_EQ(tree::RenderSettings::change_flags(base, changed), c.flags) << c.name;
  }
  // -0 and 0 are the same scale.
  auto negative = base;
  negative.text_scale = 0.0;
  auto positive = base;
  positive.text_scale = -0.0;
  EXPECT_EQ(tree::RenderSettings::change_flags(negative, positive), Flags{});
  // Equal appended items of the same kind and content are no change.
  auto with_items = base;
  with_items.appended_items = JsonValue::from_str("x");
  auto same_items = base;
  same_items.appended_items = JsonValue::from_str("x");
  EXPECT_EQ(tree::RenderSettings::change_flags(with_items, same_items), Flags{});
}

}  // namespace
