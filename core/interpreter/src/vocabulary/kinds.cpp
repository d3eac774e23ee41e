#include "core/interpreter/src/vocabulary/kinds.h"

namespace tavrin::interpreter::vocabulary {
namespace {

template <class Kind, std::size_t N>
std::optional<Kind> parse_in(const std::string_view (&names)[N], std::string_view name) {
  if (auto code = code_in(names, name)) return static_cast<Kind>(*code);
  return std::nullopt;
}

}  // namespace

std::optional<std::uint8_t> code_in(std::span<const std::string_view> names, std::string_view name) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) return static_cast<std::uint8_t>(i);
  }
  return std::nullopt;
}

std::optional<PropKind> parse_prop_kind(std::string_view name) { return parse_in<PropKind>(kPropKindNames, name); }
std::optional<StyleKind> parse_style_kind(std::string_view name) {
  return parse_in<StyleKind>(kStyleKindNames, name);
}
std::optional<SystemParamKind> parse_system_param_kind(std::string_view name) {
  return parse_in<SystemParamKind>(kSystemParamKindNames, name);
}
std::optional<ActionParamKind> parse_action_param_kind(std::string_view name) {
  return parse_in<ActionParamKind>(kActionParamKindNames, name);
}
std::optional<MotionKind> parse_motion_kind(std::string_view name) {
  return parse_in<MotionKind>(kMotionKindNames, name);
}
std::optional<LocalType> parse_local_type(std::string_view name) {
  return parse_in<LocalType>(kLocalTypeNames, name);
}
std::optional<Presentation> parse_presentation(std::string_view name) {
  return parse_in<Presentation>(kPresentationNames, name);
}
std::optional<InstanceRoot> parse_instance_root(std::string_view name) {
  return parse_in<InstanceRoot>(kInstanceRootNames, name);
}

std::string_view name_of(PropKind kind) { return kPropKindNames[static_cast<int>(kind)]; }
std::string_view name_of(StyleKind kind) { return kStyleKindNames[static_cast<int>(kind)]; }
std::string_view name_of(MotionKind kind) { return kMotionKindNames[static_cast<int>(kind)]; }

}  // namespace tavrin::interpreter::vocabulary
