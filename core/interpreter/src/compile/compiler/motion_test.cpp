#include "core/interpreter/src/compile/compiler/motion.h"

#include <gtest/gtest.h>

#include "core/base/json_text.h"
#include "core/interpreter/src/vocabulary/desktop_vocabulary.h"

namespace tavrin::interpreter::motion {
namespace {

json::JsonValue value(std::string_view text) {
  auto parsed = json::parse(text);
  EXPECT_TRUE(parsed) << text;
  return *parsed;
}

std::string fault_of(std::string_view curve) {
  auto read = read_motion_curve(value(curve));
  if (read) return "read";
  return read.error().path + ": " + read.error().message;
}

TEST(MotionCurves, Reading) {
  auto ease = read_motion_curve(value(R"({"type": "ease", "kind": "in_out", "duration": 0.3})"));
  ASSERT_TRUE(ease);
  EXPECT_EQ(std::get<Ease>(ease->kind), (Ease{EaseKind::EaseInOut, 0.3}));
  EXPECT_EQ(std::get<Ease>(read_motion_curve(value(R"({"type":"ease","kind":"bogus","duration":1})"))->kind).kind,
            EaseKind::EaseInOut);
  EXPECT_EQ(std::get<Ease>(read_motion_curve(value(R"({"type":"ease","kind":"linear","duration":1})"))->kind).kind,
            EaseKind::EaseLinear);
  EXPECT_EQ(parse_ease_kind("In"), EaseKind::EaseInOut);
  EXPECT_EQ(parse_ease_kind("out"), EaseKind::EaseOut);

  auto spring = read_motion_curve(value(R"({"type": "spring", "response": 0.4, "damping": 0.8, "blend_duration": "x"})"));
  ASSERT_TRUE(spring);
  EXPECT_EQ(std::get<Spring>(spring->kind), (Spring{0.4, 0.8, 0}));
  auto timing = read_motion_curve(
      value(R"({"type":"timing_curve","c1x":0.1,"c1y":0.2,"c2x":0.3,"c2y":0.4,"duration":2,"delay":0.5})"));
  ASSERT_TRUE(timing);
  EXPECT_EQ(std::get<TimingCurve>(timing->kind), (TimingCurve{0.1, 0.2, 0.3, 0.4, 2}));
  EXPECT_EQ(timing->delay, 0.5);

  EXPECT_EQ(fault_of(R"({"type": "bounce"})"), "type: unknown curve type bounce");
  EXPECT_EQ(fault_of(R"({"type": "timing_curve", "c1x": 0.2})"), "c1y: is required");
  EXPECT_EQ(fault_of(R"({"type": "spring", "response": "1"})"), "response: must be a number");
  EXPECT_EQ(fault_of(R"({"type": 3})"), "type: must be a string");
  EXPECT_EQ(fault_of(R"({"type":"interpolating_spring","mass":1,"stiffness":2,"damping":3})"),
            "initial_velocity: is required");

  const std::pair<std::string, Repeat> repeats[] = {
      {"true", Repeat::None}, {"{}", Repeat::Forward}, {R"({"autoreverse": true})", Repeat::Autoreverse},
      {R"({"autoreverse": "yes"})", Repeat::Forward}};
  for (const auto& [repeat, expected] : repeats) {
    auto read = read_motion_curve(value(R"({"type":"ease","kind":"in","duration":1,"repeat":)" + repeat + "}"));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->repeat, expected) << repeat;
  }
}

TEST(MotionSection, ReadingAndFaults) {
  auto atoms = read_motion_section(value(R"({
      "fade": {"curves": {"main": {"type": "ease", "kind": "out", "duration": 0.2}},
               "scalars": {"offset": "12", "lift": 4}, "kind": "appear_offset", "reduce_motion": "freeze",
               "transition_anchor": "top", "transition_shape": "identity", "haptic": 3,
               "phases": [{"hold": 0.2}, {"duration": 1, "curve": {"type": "spring", "response": 1, "damping": 1}}]}})"));
  ASSERT_TRUE(atoms);
  const MotionAtom& fade = atoms->at("fade");
  EXPECT_EQ(fade.scalars.size(), 1u);
  EXPECT_EQ(fade.kind, vocabulary::MotionKind::AppearOffset);
  EXPECT_EQ(fade.reduce_motion, 1);
  EXPECT_EQ(fade.transition_anchor, 1);
  EXPECT_TRUE(fade.identity_shape);
  EXPECT_FALSE(fade.haptic);
  ASSERT_TRUE(fade.phases);
  EXPECT_TRUE((*fade.phases)[0].hold);
  EXPECT_TRUE((*fade.phases)[1].curve);
  EXPECT_TRUE(fade.consumed_curve(std::nullopt));

  auto fault = [](std::string_view text) {
    auto read = read_motion_section(value(text));
    return read ? std::string("read") : read.error().path + ": " + read.error().message;
  };
  EXPECT_EQ(fault("[]"), "motion: must be an object");
  EXPECT_EQ(fault(R"({"a": 1})"), "motion.a: must be an object");
  EXPECT_EQ(fault(R"({"\u00e9": {}})"), "motion.\xC3\xA9: the name is not ASCII");
  EXPECT_EQ(fault(R"({"a": {"phases": [{"hold": 0.2, "curve": {}}]}})"), "motion.a.phases.0.curve: belongs to a duration phase");
  EXPECT_EQ(fault(R"({"a": {"phases": [{"duration": 1, "hold": 2}]}})"),
            "motion.a.phases.0: exactly one of a number duration and a number hold is required");
  EXPECT_EQ(fault(R"({"a": {"phases": [3]}})"), "motion.a.phases.0: must be an object");
  EXPECT_EQ(fault(R"({"a": {"curves": {"m": {"type": "ease"}}}})"), "motion.a.curves.m.kind: is required");
  EXPECT_EQ(fault(R"({"a": {"phases": [{"duration": 1, "curve": {"type": "x"}}]}})"),
            "motion.a.phases.0.curve.type: unknown curve type x");
}

constexpr std::string_view kWindowAtoms = R"({
  "sheet-present": {"curves": {"enter": {"type":"ease","kind":"in","duration":1},
                               "exit": {"type":"ease","kind":"out","duration":1}}, "reduce_motion": "disable"},
  "below-sheet-hide": {"curves": {"exit": {"type":"ease","kind":"out","duration":1,"delay":0.25}}},
  "stack-push": {"curves": {"enter": {"type":"ease","kind":"in","duration":1},
                            "exit": {"type":"ease","kind":"in","duration":1}}, "scalars": {"under_shift": 0.3},
                 "reduce_motion": "freeze"},
  "region-settle": {"curves": {"main": {"type":"spring","response":1,"damping":1}}}
})";

TEST(WindowTransitions, RequiredAtomsAndCurves) {
  auto atoms = read_motion_section(value(kWindowAtoms));
  ASSERT_TRUE(atoms);
  auto transitions = check_window_transitions(*atoms);
  ASSERT_TRUE(transitions) << transitions.error();
  EXPECT_EQ(transitions->below_sheet_hide_delay, 0.25);
  EXPECT_EQ(transitions->stack_under_shift, 0.3);
  EXPECT_FALSE(transitions->splash_dissolve);
  EXPECT_EQ(transitions->reduce_motion_codes, 0x02020100u);

  auto without = *atoms;
  without.erase("stack-push");
  EXPECT_EQ(check_window_transitions(without).error(),
            "motion: stack-push is missing: the window's stack transition requires it");
  auto no_exit = *atoms;
  no_exit["sheet-present"].curves.erase("exit");
  EXPECT_EQ(check_window_transitions(no_exit).error(),
            "motion: sheet-present.curves.exit is missing: the window's full sheet fade requires it");
  auto no_shift = *atoms;
  no_shift["stack-push"].scalars.clear();
  EXPECT_EQ(check_window_transitions(no_shift).error(),
            "motion: stack-push.scalars.under_shift is missing: the window's stack transition requires it");
  auto splash = *atoms;
  splash["splash-dissolve"].reduce_motion = 1;
  splash["splash-dissolve"].curves["main"] = atoms->at("region-settle").curves.at("main");
  EXPECT_TRUE(check_window_transitions(splash)->splash_dissolve);
  EXPECT_EQ(check_window_transitions(splash)->reduce_motion_codes >> 24, 1u);
}

TEST(MotionAtoms, CheckedAgainstTheVocabulary) {
  auto vocabulary = vocabulary::parse_document(vocabulary::desktop_vocabulary_text());
  ASSERT_TRUE(vocabulary);
  auto check = [&](std::string_view motion) {
    auto checked = check_motion_atoms(value(motion), **vocabulary);
    return checked ? std::string("ok") : checked.error();
  };
  EXPECT_EQ(check("[1]"), "ok");
  EXPECT_EQ(check(R"({"p": {"kind": "press", "scalars": {"scale": 0.96, "scale_x": 0.9}}})"),
            "motion.p: press kind requires exactly one of scale or scale_x+scale_y");
  EXPECT_EQ(check(R"({"p": {"kind": "press", "scalars": {"scale_x": 0.9, "scale_y": 0.9}}})"), "ok");
  EXPECT_EQ(check(R"({"p": {"kind": "press"}})"), "motion.p: press kind requires exactly one of scale or scale_x+scale_y");
  EXPECT_EQ(check(R"({"a": 1})"), "motion.a: motion atom must be an object");
  EXPECT_EQ(check(R"({"a": {}})"), "motion.a: motion atom requires kind");
  EXPECT_EQ(check(R"({"a": {"kind": "glide"}})"), "motion.a: unknown motion kind 'glide'");
  EXPECT_EQ(check(R"({"a": {"kind": "appear_offset", "scalars": {}}})"),
            "motion.a: motion kind 'appear_offset' requires scalar 'offset'");
  EXPECT_EQ(check(R"({"a": {"kind": "phase"}})"), "motion.a: motion kind 'phase' requires phases");
  EXPECT_EQ(check(R"({"a": {"kind": "curve", "phases": []}})"), "motion.a: motion kind 'curve' does not take phases");
}

TEST(PressMotion, WhichNodesTakeIt) {
  EXPECT_TRUE(takes_press_motion("button", false, false));
  EXPECT_TRUE(takes_press_motion("tap_menu", false, false));
  EXPECT_FALSE(takes_press_motion("stack", false, false));
  EXPECT_TRUE(takes_press_motion("stack", true, false));
  EXPECT_TRUE(takes_press_motion("stack", false, true));
  EXPECT_FALSE(takes_press_motion("Button", false, false));
}

TEST(EntranceMoves, ByKind) {
  auto atoms = read_motion_section(value(R"({
      "rise": {"curves": {"enter": {"type":"ease","kind":"in","duration":1}, "zeta": {"type":"ease","kind":"out","duration":2}},
               "scalars": {"offset": "12", "enter_offset": 8, "from_scale": 0.9, "blur_radius": 6},
               "transition_anchor": "bottom", "reduce_motion": "disable"},
      "bare": {}})"));
  ASSERT_TRUE(atoms);
  NodeMotionView rise{&atoms->at("rise"), std::nullopt, 0.5, std::nullopt, std::nullopt};

  // Kind 2 with a non-number offset: lift 0 and still a fade.
  auto offset = entrance_moves(2, rise, 0);
  ASSERT_EQ(offset.size(), 1u);
  EXPECT_EQ(offset[0].lift, 0);
  EXPECT_TRUE(offset[0].fade);
  // The phase-less lookup falls to "enter"; the node's duration overrides it.
  EXPECT_EQ(std::get<Ease>(offset[0].curve->kind).duration, 0.5);

  auto slide = entrance_moves(1, rise, 0);
  ASSERT_EQ(slide.size(), 1u);
  EXPECT_EQ(slide[0].lift, 8);
  EXPECT_FALSE(slide[0].fade);

  auto materialize = entrance_moves(3, rise, 0);
  ASSERT_EQ(materialize.size(), 3u);
  EXPECT_EQ(materialize[0].blur, 6);
  EXPECT_EQ(materialize[1].from_scale, 0.9);
  EXPECT_EQ(materialize[1].anchor, 7);
  EXPECT_EQ(materialize[2].lift, 8);

  // Motion mode 1 plays nothing for an atom whose reduce-motion code is "disable".
  EXPECT_TRUE(entrance_moves(4, rise, 1).empty());
  EXPECT_EQ(entrance_moves(4, rise, 0).size(), 1u);
  EXPECT_TRUE(entrance_moves(4, rise, 2).empty());

  // No curve anywhere: no move.
  NodeMotionView bare{&atoms->at("bare"), std::nullopt, std::nullopt, std::nullopt, std::nullopt};
  EXPECT_TRUE(entrance_moves(1, bare, 0).empty());
  EXPECT_TRUE(entrance_moves(0, bare, 1).empty());
  // A move that changes nothing is dropped: a scale of 1 without fade.
  NodeMotionView plain{&atoms->at("bare"), atoms->at("rise").curves.at("zeta"), std::nullopt, std::nullopt, std::nullopt};
  EXPECT_TRUE(entrance_moves(1, plain, 0).empty());
  EXPECT_EQ(entrance_moves(0, plain, 0).size(), 1u);
}

}  // namespace
}  // namespace tavrin::interpreter::motion
