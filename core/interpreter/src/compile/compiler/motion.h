#pragma once

// Motion definitions of a UI definition: motion atoms with their curves,
// scalars and phases, the transitions every window requires, the check of
// the atoms against the vocabulary's motion kinds, and the entrance moves a
// node's motion gives.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/base/expected.h"
#include "core/base/json_value.h"
#include "core/interpreter/src/readers/definition_fault.h"
#include "core/interpreter/src/vocabulary/vocabulary_document.h"

namespace tavrin::interpreter::motion {

enum class EaseKind : std::uint8_t { EaseIn = 0, EaseOut = 1, EaseInOut = 2, EaseLinear = 3 };
// "in", "out", "linear"; any other text is EaseInOut.
[[nodiscard]] EaseKind parse_ease_kind(std::string_view text);

struct TimingCurve {
  double c1x = 0, c1y = 0, c2x = 0, c2y = 0, duration = 0;
  friend bool operator==(const TimingCurve&, const TimingCurve&) = default;
};
struct Ease {
  EaseKind kind = EaseKind::EaseInOut;
  double duration = 0;
  friend bool operator==(const Ease&, const Ease&) = default;
};
struct Spring {
  double response = 0, damping = 0, blend_duration = 0;
  friend bool operator==(const Spring&, const Spring&) = default;
};
struct InterpolatingSpring {
  double mass = 0, stiffness = 0, damping = 0, initial_velocity = 0;
  friend bool operator==(const InterpolatingSpring&, const InterpolatingSpring&) = default;
};

enum class Repeat : std::uint8_t { None = 0, Forward = 1, Autoreverse = 2 };

struct MotionCurve {
  std::optional<double> delay;
  std::variant<TimingCurve, Ease, Spring, InterpolatingSpring> kind;
  Repeat repeat = Repeat::None;
  friend bool operator==(const MotionCurve&, const MotionCurve&) = default;
};

using interpreter::DefinitionFault;

struct PhaseStep {
  // A hold of so many seconds, or a duration with an optional curve.
  bool hold = false;
  double seconds = 0;
  std::optional<MotionCurve> curve;
  friend bool operator==(const PhaseStep&, const PhaseStep&) = default;
};

struct MotionAtom {
  // By name; walks go in name order.
  std::map<std::string, MotionCurve> curves;
  std::map<std::string, double> scalars;
  std::optional<std::vector<PhaseStep>> phases;
  std::optional<vocabulary::MotionKind> kind;
  std::optional<std::string> haptic;
  // 0 disable, 1 freeze, 2 unset.
  std::uint8_t reduce_motion = 2;
  // An alignment code 0..8.
  std::optional<std::uint8_t> transition_anchor;
  bool identity_shape = false;

  // The given curve, else "main", else none.
  [[nodiscard]] std::optional<MotionCurve> consumed_curve(const std::optional<MotionCurve>& given) const;
};

using MotionAtoms = std::map<std::string, MotionAtom>;

[[nodiscard]] Expected<MotionCurve, DefinitionFault> read_motion_curve(const json::JsonValue& value);
// The definition's "motion" section.
[[nodiscard]] Expected<MotionAtoms, DefinitionFault> read_motion_section(const json::JsonValue& value);

// The nine alignment names in code order; none for any other text.
[[nodiscard]] std::optional<std::uint8_t> parse_alignment(std::string_view text);

struct WindowTransitions {
  MotionCurve sheet_enter;
  MotionCurve sheet_exit;
  double below_sheet_hide_delay = 0;
  MotionCurve stack_enter;
  MotionCurve stack_exit;
  double stack_under_shift = 0;
  MotionCurve region_settle;
  std::optional<MotionCurve> splash_dissolve;
  // splash-dissolve in bits 24-31, region-settle 16-23, stack-push 8-15, sheet-present 0-7.
  std::uint32_t reduce_motion_codes = 0;
  friend bool operator==(const WindowTransitions&, const WindowTransitions&) = default;
};

[[nodiscard]] Expected<WindowTransitions, std::string> check_window_transitions(const MotionAtoms& atoms);

// The definition's raw "motion" value against the vocabulary's motion kinds.
[[nodiscard]] Expected<void, std::string> check_motion_atoms(const json::JsonValue& motion,
                                                             const vocabulary::VocabularyDocument& vocabulary);

// Whether a node takes press motion, from its parts: a "button" or
// "tap_menu" does; otherwise its "press" prop naming a motion atom of kind
// "press", else the compiled node's press flag, decides.
[[nodiscard]] bool takes_press_motion(std::string_view atom, bool press_prop_is_atom, bool press_flag);

// One step of a node's entrance.
struct EntranceMove {
  std::optional<MotionCurve> curve;
  double from_scale = 1;
  double blur = 0;
  double lift = 0;
  double edge_distance = 1;
  std::uint8_t anchor = 4;
  // 0 top, 1 bottom, 2 leading, 3 trailing.
  std::optional<std::uint8_t> edge;
  bool fade = false;
  friend bool operator==(const EntranceMove&, const EntranceMove&) = default;
};

// What the entrance needs of a node's motion.
struct NodeMotionView {
  const MotionAtom* atom = nullptr;
  std::optional<MotionCurve> curve;
  std::optional<double> duration;
  std::optional<double> delay;
  std::optional<std::uint8_t> transition_anchor;
};

// The entrance moves of kind 0..4 under motion mode `mode`, settled: moves
// without a curve or that change nothing are dropped.
[[nodiscard]] std::vector<EntranceMove> entrance_moves(std::uint8_t kind, const NodeMotionView& motion,
                                                       std::uint8_t mode);

}  // namespace tavrin::interpreter::motion
