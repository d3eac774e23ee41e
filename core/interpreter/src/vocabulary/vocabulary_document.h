#pragma once

// The vocabulary document: what UI definitions may name (atoms with their
// props and events, actions, system actions, style members, binding sources,
// enum groups, motion kinds). `parse_document` reads and checks the JSON text
// into an immutable `VocabularyDocument`, shared by reference count.
//
// Faults are single texts: "vocabulary document is not JSON: <reader fault>",
// "vocabulary document must be an object", or "<path>: <message>" with the
// dot-joined path of the member at fault. The first fault ends the read.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/base/json_value.h"
#include "core/interpreter/src/vocabulary/kinds.h"
#include "core/interpreter/src/vocabulary/ordered_map.h"
#include "core/interpreter/src/vocabulary/section.h"

namespace tavrin::interpreter::vocabulary {

enum class ChildrenPolicy : std::uint8_t { None = 0, List = 1 };

struct PropDeclaration {
  PropKind kind = PropKind::Bool;
  std::optional<std::string> item;
  bool required = false;
  std::optional<OrderedSet> values;
  std::optional<LocalType> requires_type;
  bool scaled = false;
  std::optional<JsonValue> given;
};

struct AtomDeclaration {
  ChildrenPolicy children = ChildrenPolicy::None;
  OrderedMap<PropDeclaration> props;
  OrderedSet events;
  OrderedSet user_gesture;
};

struct ActionParamDeclaration {
  ActionParamKind kind = ActionParamKind::Expression;
  bool required = false;
  std::optional<OrderedSet> values;
  std::optional<LocalType> requires_type;
};

struct GestureExemption {
  std::string param;
  OrderedSet values;
};

struct GestureRule {
  bool gesture_bound = false;
  // Only on a gesture-bound rule.
  std::optional<GestureExemption> exemption;
};

struct ActionDeclaration {
  OrderedMap<ActionParamDeclaration> params;
  GestureRule gesture;
};

struct SystemParamDeclaration {
  SystemParamKind kind = SystemParamKind::ExpressionString;
  bool required = false;
};

struct SystemActionDeclaration {
  OrderedMap<SystemParamDeclaration> params;
  bool gesture_bound = false;
};

struct StyleDeclaration {
  StyleKind kind = StyleKind::Number;
  std::optional<OrderedSet> values;
};

struct BindingSources {
  OrderedMap<OrderedSet> heads;
  OrderedMap<OrderedSet> widgets;
  // "<head>.<field>" and "widget.<widget>.<field>" of every array or object field.
  std::unordered_set<std::string> structured;
};

struct MotionKindDeclaration {
  std::vector<std::string> required_scalars;
  bool phases = false;
  bool node_declarable = false;
};

// The enum groups the reader requires, in their fixed order.
enum class EnumGroupId : std::uint8_t {
  Haptic, Glyph, Permission, OsSheet, OsSettings, Presentation, LiveVideoCommand, OnboardingSound,
  OnboardingSubmissionField, WritableSourcePath, Edge, Alignment, FontWeight, NativeSource, PressButtonStyle,
  MotionTransition, RouteParamType, RouteKind, StageObjectAnchor, StageObjectFacing, StageObjectFollow,
  StageObjectAppear, StageObjectTextMode, StageObjectOnBusy, TextRunField, TextRunGroupField,
  TextFormatCountdownStyle, TextFormatElapsedStyle, TextFormatAgoStyle, TextFormatField, ScreenDataField,
  LookupField, RepeatField, ColorScheme, ShadowLayerField, ShellTabField, MessageArgumentType,
  ExpressionOperator,
};
inline constexpr std::size_t kEnumGroupCount = 38;
[[nodiscard]] std::string_view name_of(EnumGroupId group);

enum class MessageArgumentType : std::uint8_t { Plural = 0, Select = 1 };

struct VocabularyDocument {
  // The integral "version" in decimal, else the first 16 hex digits of the
  // SHA-256 of the exact text.
  std::string identity;
  OrderedMap<AtomDeclaration> atoms;
  OrderedMap<ActionDeclaration> actions;
  OrderedMap<SystemActionDeclaration> system_actions;
  OrderedMap<StyleDeclaration> style;
  BindingSources sources;
  std::array<OrderedSet, kEnumGroupCount> enum_groups;
  // Indexed by motion kind code; none for a kind the document leaves out.
  std::array<std::optional<MotionKindDeclaration>, 27> motion_kinds;
  // Atom → prop → true for "destinations", false for "node": every prop of
  // those two kinds; atoms without such props have no entry.
  OrderedMap<OrderedMap<bool>> node_prop_index;
  std::vector<MessageArgumentType> message_argument_types;

  [[nodiscard]] const OrderedSet& enum_group(EnumGroupId group) const {
    return enum_groups[static_cast<std::size_t>(group)];
  }
  [[nodiscard]] const MotionKindDeclaration* motion_kind(MotionKind kind) const {
    const auto& entry = motion_kinds[static_cast<std::size_t>(kind)];
    return entry ? &*entry : nullptr;
  }
};

[[nodiscard]] Read<std::shared_ptr<const VocabularyDocument>> parse_document(std::string_view text);

// The identity of a document whose root object is `root` and text `text`.
[[nodiscard]] Read<std::string> identity(const JsonObject& root, std::string_view text);

// 64 lower-case hexadecimal digits of the SHA-256 of the bytes.
[[nodiscard]] std::string identity_digest(std::string_view bytes);

// Section readers, each over its section and in document order.
[[nodiscard]] Read<OrderedMap<AtomDeclaration>> read_atoms(const Section& atoms);
[[nodiscard]] Read<PropDeclaration> read_prop(const Section& prop);
[[nodiscard]] Read<OrderedSet> read_user_gesture(const Section& atom, const OrderedSet& events);
[[nodiscard]] Read<OrderedMap<ActionDeclaration>> read_actions(const Section& actions);
[[nodiscard]] Read<ActionParamDeclaration> read_action_param(const Section& param);
[[nodiscard]] Read<GestureRule> read_gesture_rule(const Section& action);
[[nodiscard]] Read<OrderedMap<SystemActionDeclaration>> read_system_actions(const Section& system_actions);
[[nodiscard]] Read<OrderedMap<StyleDeclaration>> read_style(const Section& style);
[[nodiscard]] Read<BindingSources> read_sources(const Section& sources);
[[nodiscard]] Read<bool> read_source_type(const Section& field);
[[nodiscard]] Read<std::array<OrderedSet, kEnumGroupCount>> read_enum_groups(const Section& enums);
[[nodiscard]] Read<std::array<std::optional<MotionKindDeclaration>, 27>> read_motion_kinds(const Section& kinds);
[[nodiscard]] std::vector<MessageArgumentType> message_argument_types(
    const std::array<OrderedSet, kEnumGroupCount>& groups);

}  // namespace tavrin::interpreter::vocabulary
