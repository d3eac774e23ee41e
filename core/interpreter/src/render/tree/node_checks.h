#pragma once

// Questions the render tree pass asks of a node while it mounts and re-plans
// it: whether a button only closes what it stands on, whether the node is a
// labelled press target, which accessibility label it carries, what its
// motion pair is, and which places the protected panels of a mounted
// subtree take.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <variant>

#include "core/interpreter/src/compile/compiler/compiled_node.h"
#include "core/interpreter/src/runtime/instance/mounted_tree.h"

namespace tavrin::interpreter::render {

// The motion inputs of a compiled node.
// TODO: the definition compiler records the name set, the mode byte and the
// strict flag on the compiled node; until then callers pass them here.
struct NodeMotionMarks {
  std::set<std::string, std::less<>> names;
  // 0, 1 or 2.
  std::uint8_t mode = 0;
  bool strict = false;
};

// Code 0 none (its flag means nothing), 1 or 2.
struct MotionPair {
  std::uint8_t code = 0;
  bool flag = false;
  friend bool operator==(const MotionPair& a, const MotionPair& b) {
    return a.code == b.code && (a.code == 0 || a.flag == b.flag);
  }
};

// Where a node's accessibility label comes from: kinds 0, 1 and 3 carry
// their own answer, 2 means none, any other kind the node's
// "accessibility_label" text.
struct LabelRule {
  std::uint8_t kind = 2;
  std::uint8_t extra = 0;
  friend bool operator==(const LabelRule&, const LabelRule&) = default;
};
struct LabelText {
  std::string text;
  std::uint8_t extra = 0;
  friend bool operator==(const LabelText&, const LabelText&) = default;
};
using AccessibilityLabel = std::variant<std::monostate, LabelRule, LabelText>;

struct RenderNode {
  // True for a button of a non-zero mode whose "tap" runs only "pop" and
  // "close_surface"; the default otherwise.
  [[nodiscard]] static bool closes_only(bool default_answer, const compile::CompiledNode& node, std::uint8_t mode);
  [[nodiscard]] static bool is_labelled_press_target(bool suppress, const compile::CompiledNode& node);
  [[nodiscard]] static AccessibilityLabel accessibility_label(LabelRule rule, const instance::MountedNode& node);
  // `byte`, `flag` and `settings_names` come from the render settings.
  [[nodiscard]] static MotionPair motion_pair(const compile::CompiledNode& node, const NodeMotionMarks& marks,
                                              std::uint8_t byte, bool flag,
                                              const std::set<std::string, std::less<>>& settings_names);
  // Adds the "place" of every protected panel in the subtree: slot
  // children, then stack entries, then body children and repeated items.
  static void protected_panel_places(const instance::MountedNode& node, std::set<std::string>& places);
};

}  // namespace tavrin::interpreter::render
