#include "core/interpreter/src/vocabulary/vocabulary_document.h"

#include <openssl/evp.h>

#include <cmath>
#include <initializer_list>
#include <sstream>

#include "core/base/json_text.h"

namespace tavrin::interpreter::vocabulary {
namespace {

struct EnumGroupRule {
  std::string_view name;
  // Empty: any ASCII value.
  std::initializer_list<std::string_view> allowed;
};

const EnumGroupRule kEnumGroups[kEnumGroupCount] = {
    {"haptic", {}},
    {"glyph", {}},
    {"permission", {}},
    {"os_sheet", {}},
    {"os_settings", {}},
    {"presentation", {}},
    {"live_video_command", {}},
    {"onboarding_sound", {}},
    {"onboarding_submission_field", {}},
    {"writable_source_path", {}},
    {"edge", {}},
    {"alignment", {}},
    {"font_weight", {}},
    {"native_source", {}},
    {"press_button_style", {}},
    {"motion_transition", {}},
    {"route_param_type", {}},
    {"route_kind", {"root", "sheet", "card", "chat_card", "embedded"}},
    {"stage_object_anchor", {}},
    {"stage_object_facing", {}},
    {"stage_object_follow", {}},
    {"stage_object_appear", {}},
    {"stage_object_text_mode", {}},
    {"stage_object_on_busy", {}},
    {"text_run_field",
     {"text", "link", "color", "on_tap", "font_size", "underline", "font_weight", "suffix_asset", "suffix_label",
      "strikethrough"}},
    {"text_run_group_field", {"when", "cases", "repeat"}},
    {"text_format_countdown_style", {"clock", "duration"}},
    {"text_format_elapsed_style", {"units", "clock"}},
    {"text_format_ago_style", {"short"}},
    {"text_format_field", {"kind", "style", "anchor", "prefix", "suffix", "bare_seconds"}},
    {"screen_data_field", {"kind", "args", "refetch", "debounce_ms"}},
    {"lookup_field", {"kind", "args", "when", "debounce_ms"}},
    {"repeat_field", {"where", "source", "filter", "id_field", "item_name"}},
    {"color_scheme", {"dark", "light"}},
    {"shadow_layer_field", {"x", "y", "color", "radius", "spread"}},
    {"shell_tab_field",
     {"title", "hidden", "visible", "platforms", "row_icon_size", "row_icon_asset", "selected_icon_asset",
      "hidden_without_tab_reorder"}},
    {"message_argument_type", {"plural", "select"}},
    {"expression_operator", {"*", "/", "%", "+", "-", "<", "<=", ">", ">=", "in", "==", "!=", "&&", "||", "??"}},
};

// 2^53: integral versions below it in magnitude are exact.
constexpr double kLargestExactInteger = 9007199254740992.0;

// The member `key` of `parent` must be an object whose name is ASCII.
Read<Section> named_entry(const Section& parent, const std::string& name, const JsonValue& value) {
  TAVRIN_TRY_ASSIGN(Section entry, parent.child(name, &value));
  if (!is_ascii(name)) return parent.error(name, "name '" + name + "' is not ASCII");
  return entry;
}

// The fields of one head or widget; structured fields join `structured` as
// `prefix` + field name.
Read<OrderedSet> read_fields(const Section& owner, const std::string& prefix,
                             std::unordered_set<std::string>& structured) {
  OrderedSet fields;
  for (const json::JsonMember& member : owner.object()) {
    TAVRIN_TRY_ASSIGN(Section field, owner.child(member.key, &member.value));
    TAVRIN_TRY_ASSIGN(bool is_structured, read_source_type(field));
    if (is_structured) structured.insert(prefix + member.key);
    TAVRIN_TRY(read_platforms(field, "platforms"));
    fields.insert(member.key);
  }
  return fields;
}

}  // namespace

std::string_view name_of(EnumGroupId group) { return kEnumGroups[static_cast<std::size_t>(group)].name; }

std::string identity_digest(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    text.push_back(kHex[digest[i] >> 4]);
    text.push_back(kHex[digest[i] & 0x0F]);
  }
  return text;
}

Read<std::string> identity(const JsonObject& root, std::string_view text) {
  if (const JsonValue* version = root.get("version")) {
    const auto number = version->as_number();
    if (!number || !std::isfinite(*number) || std::trunc(*number) != *number ||
        std::fabs(*number) >= kLargestExactInteger) {
      return tl::unexpected<Fault>("version: expected an integer vocabulary identity");
    }
    const auto integer = static_cast<std::int64_t>(*number);
    return std::to_string(integer);
  }
  return identity_digest(text).substr(0, 16);
}

Read<OrderedSet> read_user_gesture(const Section& atom, const OrderedSet& events) {
  TAVRIN_TRY_ASSIGN(auto listed, atom.string_list("user_gesture"));
  OrderedSet gestures;
  if (!listed) return gestures;
  for (const std::string& event : *listed) {
    if (!events.contains(event)) return atom.error("user_gesture", "'" + event + "' is not an event of the atom");
  }
  for (const std::string& event : *listed) gestures.insert(event);
  if (gestures.size() < listed->size()) return atom.error("user_gesture", "duplicate event");
  return gestures;
}

Read<PropDeclaration> read_prop(const Section& prop) {
  PropDeclaration declaration;
  TAVRIN_TRY_ASSIGN(declaration.kind, read_prop_kind(prop));
  TAVRIN_TRY_ASSIGN(declaration.item, prop.optional_string("item"));
  if (declaration.item && declaration.kind != PropKind::Node) return prop.error("item", "item is node-only");
  TAVRIN_TRY_ASSIGN(declaration.required, prop.flag("required"));
  TAVRIN_TRY_ASSIGN(declaration.values, read_values(prop, declaration.kind == PropKind::Enum));
  TAVRIN_TRY_ASSIGN(declaration.requires_type, read_requires_type(prop, declaration.kind == PropKind::LocalName));
  TAVRIN_TRY_ASSIGN(declaration.scaled, prop.flag("scaled"));
  if (const JsonValue* given = prop.get("given")) declaration.given = *given;
  return declaration;
}

Read<OrderedMap<AtomDeclaration>> read_atoms(const Section& atoms) {
  OrderedMap<AtomDeclaration> result;
  result.reserve(atoms.object().size());
  for (const json::JsonMember& member : atoms.object()) {
    TAVRIN_TRY_ASSIGN(Section atom, named_entry(atoms, member.key, member.value));
    AtomDeclaration declaration;
    TAVRIN_TRY_ASSIGN(std::string children, atom.string("children"));
    if (children == "none") {
      declaration.children = ChildrenPolicy::None;
    } else if (children == "list") {
      declaration.children = ChildrenPolicy::List;
    } else {
      return atom.error("children", "'" + children + "' is not a children policy");
    }
    TAVRIN_TRY_ASSIGN(Section props, atom.section("props"));
    TAVRIN_TRY_ASSIGN(std::vector<std::string> events, atom.required_string_list("events"));
    for (const std::string& event : events) {
      if (!is_ascii(event)) return atom.error("events", "name '" + event + "' is not ASCII");
    }
    declaration.events = OrderedSet(events);
    TAVRIN_TRY_ASSIGN(declaration.user_gesture, read_user_gesture(atom, declaration.events));
    declaration.props.reserve(props.object().size());
    for (const json::JsonMember& prop_member : props.object()) {
      TAVRIN_TRY_ASSIGN(Section prop, named_entry(props, prop_member.key, prop_member.value));
      TAVRIN_TRY_ASSIGN(PropDeclaration prop_declaration, read_prop(prop));
      declaration.props.insert(prop_member.key, std::move(prop_declaration));
    }
    TAVRIN_TRY(read_platforms(atom, "platforms"));
    result.insert(member.key, std::move(declaration));
  }
  return result;
}

Read<ActionParamDeclaration> read_action_param(const Section& param) {
  ActionParamDeclaration declaration;
  TAVRIN_TRY_ASSIGN(declaration.kind, read_action_param_kind(param));
  TAVRIN_TRY_ASSIGN(declaration.required, param.flag("required"));
  TAVRIN_TRY_ASSIGN(declaration.values, read_values(param, declaration.kind == ActionParamKind::Enum));
  TAVRIN_TRY_ASSIGN(declaration.requires_type,
                    read_requires_type(param, declaration.kind == ActionParamKind::LocalName));
  return declaration;
}

Read<GestureRule> read_gesture_rule(const Section& action) {
  std::optional<GestureExemption> from_names;
  TAVRIN_TRY_ASSIGN(auto read_only_names, action.string_list("read_only_names"));
  if (read_only_names && !read_only_names->empty()) {
    from_names = GestureExemption{"name", OrderedSet(*read_only_names)};
  }
  std::optional<GestureExemption> declared;
  if (const JsonValue* value = action.get("gesture_exemption")) {
    TAVRIN_TRY_ASSIGN(Section exemption, action.child("gesture_exemption", value));
    TAVRIN_TRY_ASSIGN(std::string param, exemption.string("param"));
    TAVRIN_TRY_ASSIGN(std::vector<std::string> values, exemption.required_string_list("values"));
    OrderedSet set(values);
    if (set.empty()) return exemption.error("values", "expected a non-empty string list");
    declared = GestureExemption{std::move(param), std::move(set)};
  }
  if (from_names && declared) {
    return action.error("gesture_exemption", "an action declares read_only_names or gesture_exemption, not both");
  }
  TAVRIN_TRY_ASSIGN(bool gesture_bound, action.flag("gesture_bound"));
  if (!gesture_bound) {
    if (from_names) return action.error("read_only_names", "read_only_names is gesture_bound-only");
    if (declared) return action.error("gesture_exemption", "gesture_exemption is gesture_bound-only");
    return GestureRule{};
  }
  return GestureRule{true, from_names ? std::move(from_names) : std::move(declared)};
}

Read<OrderedMap<ActionDeclaration>> read_actions(const Section& actions) {
  OrderedMap<ActionDeclaration> result;
  result.reserve(actions.object().size());
  for (const json::JsonMember& member : actions.object()) {
    TAVRIN_TRY_ASSIGN(Section action, actions.child(member.key, &member.value));
    TAVRIN_TRY_ASSIGN(Section params, action.section("params"));
    ActionDeclaration declaration;
    declaration.params.reserve(params.object().size());
    for (const json::JsonMember& param_member : params.object()) {
      TAVRIN_TRY_ASSIGN(Section param, params.child(param_member.key, &param_member.value));
      TAVRIN_TRY_ASSIGN(ActionParamDeclaration param_declaration, read_action_param(param));
      declaration.params.insert(param_member.key, std::move(param_declaration));
    }
    TAVRIN_TRY_ASSIGN(declaration.gesture, read_gesture_rule(action));
    TAVRIN_TRY(read_platforms(action, "platforms"));
    result.insert(member.key, std::move(declaration));
  }
  return result;
}

Read<OrderedMap<SystemActionDeclaration>> read_system_actions(const Section& system_actions) {
  OrderedMap<SystemActionDeclaration> result;
  result.reserve(system_actions.object().size());
  for (const json::JsonMember& member : system_actions.object()) {
    TAVRIN_TRY_ASSIGN(Section action, system_actions.child(member.key, &member.value));
    TAVRIN_TRY_ASSIGN(Section params, action.section("params"));
    SystemActionDeclaration declaration;
    declaration.params.reserve(params.object().size());
    for (const json::JsonMember& param_member : params.object()) {
      TAVRIN_TRY_ASSIGN(Section param, params.child(param_member.key, &param_member.value));
      SystemParamDeclaration param_declaration;
      TAVRIN_TRY_ASSIGN(param_declaration.kind, read_system_param_kind(param));
      TAVRIN_TRY_ASSIGN(param_declaration.required, param.flag("required"));
      declaration.params.insert(param_member.key, param_declaration);
    }
    TAVRIN_TRY_ASSIGN(declaration.gesture_bound, action.flag("gesture_bound"));
    TAVRIN_TRY(read_platforms(action, "platforms"));
    result.insert(member.key, std::move(declaration));
  }
  return result;
}

Read<OrderedMap<StyleDeclaration>> read_style(const Section& style) {
  OrderedMap<StyleDeclaration> result;
  result.reserve(style.object().size());
  for (const json::JsonMember& member : style.object()) {
    TAVRIN_TRY_ASSIGN(Section entry, named_entry(style, member.key, member.value));
    StyleDeclaration declaration;
    TAVRIN_TRY_ASSIGN(declaration.kind, read_style_kind(entry));
    TAVRIN_TRY_ASSIGN(declaration.values, read_values(entry, declaration.kind == StyleKind::Enum));
    result.insert(member.key, std::move(declaration));
  }
  return result;
}

Read<bool> read_source_type(const Section& field) {
  TAVRIN_TRY_ASSIGN(std::string type, field.string("type"));
  if (type == "string" || type == "number" || type == "bool") return false;
  if (type == "array" || type == "object") return true;
  return field.error("type", "'" + type + "' is not a source value type");
}

Read<BindingSources> read_sources(const Section& sources) {
  BindingSources result;
  TAVRIN_TRY_ASSIGN(Section heads, sources.section("heads"));
  TAVRIN_TRY_ASSIGN(Section head_platforms, sources.section("head_platforms"));
  for (const json::JsonMember& member : head_platforms.object()) {
    if (!heads.object().contains_key(member.key)) {
      return head_platforms.error(member.key, "platforms declared for an unknown head");
    }
  }
  result.heads.reserve(heads.object().size());
  for (const json::JsonMember& member : heads.object()) {
    TAVRIN_TRY_ASSIGN(Section head, heads.child(member.key, &member.value));
    TAVRIN_TRY(read_platforms(head_platforms, member.key));
    TAVRIN_TRY_ASSIGN(OrderedSet fields, read_fields(head, member.key + ".", result.structured));
    result.heads.insert(member.key, std::move(fields));
  }
  TAVRIN_TRY_ASSIGN(Section widgets, sources.section("widget"));
  result.widgets.reserve(widgets.object().size());
  for (const json::JsonMember& member : widgets.object()) {
    TAVRIN_TRY_ASSIGN(Section widget, widgets.child(member.key, &member.value));
    TAVRIN_TRY_ASSIGN(OrderedSet fields, read_fields(widget, "widget." + member.key + ".", result.structured));
    result.widgets.insert(member.key, std::move(fields));
  }
  return result;
}

Read<std::array<OrderedSet, kEnumGroupCount>> read_enum_groups(const Section& enums) {
  std::array<OrderedSet, kEnumGroupCount> groups;
  for (std::size_t i = 0; i < kEnumGroupCount; ++i) {
    const EnumGroupRule& group = kEnumGroups[i];
    if (enums.get(group.name) == nullptr) return enums.error(group.name, "missing enum group");
    TAVRIN_TRY_ASSIGN(std::vector<std::string> values, enums.required_string_list(group.name));
    OrderedSet set(values);
    for (const std::string& value : set) {
      if (!is_ascii(value)) return enums.error(group.name, "name '" + value + "' is not ASCII");
    }
    if (group.allowed.size() != 0) {
      for (const std::string& value : set) {
        bool listed = false;
        for (std::string_view allowed : group.allowed) listed = listed || allowed == value;
        if (!listed) return enums.error(group.name, "'" + value + "' has no value interpretation");
      }
    }
    groups[i] = std::move(set);
  }
  return groups;
}

Read<std::array<std::optional<MotionKindDeclaration>, 27>> read_motion_kinds(const Section& kinds) {
  std::array<std::optional<MotionKindDeclaration>, 27> result;
  for (const json::JsonMember& member : kinds.object()) {
    const auto kind = parse_motion_kind(member.key);
    if (!kind) return kinds.error(member.key, "kind '" + member.key + "' has no value interpretation");
    TAVRIN_TRY_ASSIGN(Section entry, kinds.child(member.key, &member.value));
    MotionKindDeclaration declaration;
    TAVRIN_TRY_ASSIGN(declaration.required_scalars, entry.required_string_list("required_scalars"));
    TAVRIN_TRY_ASSIGN(declaration.phases, entry.flag("phases"));
    const JsonValue* node_declarable = entry.get("node_declarable");
    if (node_declarable == nullptr || !node_declarable->is_bool()) {
      return entry.error("node_declarable", "expected a bool");
    }
    declaration.node_declarable = *node_declarable->as_bool();
    result[static_cast<std::size_t>(*kind)] = std::move(declaration);
  }
  return result;
}

std::vector<MessageArgumentType> message_argument_types(const std::array<OrderedSet, kEnumGroupCount>& groups) {
  std::vector<MessageArgumentType> types;
  for (const std::string& value : groups[static_cast<std::size_t>(EnumGroupId::MessageArgumentType)]) {
    types.push_back(value == "plural" ? MessageArgumentType::Plural : MessageArgumentType::Select);
  }
  return types;
}

Read<std::shared_ptr<const VocabularyDocument>> parse_document(std::string_view text) {
  auto parsed = json::parse(text);
  if (!parsed) return tl::unexpected<Fault>("vocabulary document is not JSON: " + parsed.error().message);
  const JsonObject* root_object = parsed->as_object();
  if (root_object == nullptr) return tl::unexpected<Fault>("vocabulary document must be an object");
  const Section root(*root_object);

  auto document = std::make_shared<VocabularyDocument>();
  TAVRIN_TRY_ASSIGN(document->identity, identity(*root_object, text));
  TAVRIN_TRY_ASSIGN(Section atoms, root.section("atoms"));
  TAVRIN_TRY_ASSIGN(document->atoms, read_atoms(atoms));
  TAVRIN_TRY_ASSIGN(Section actions, root.section("actions"));
  TAVRIN_TRY_ASSIGN(document->actions, read_actions(actions));
  TAVRIN_TRY_ASSIGN(Section system_actions, root.section("system_actions"));
  TAVRIN_TRY_ASSIGN(document->system_actions, read_system_actions(system_actions));
  TAVRIN_TRY_ASSIGN(Section style, root.section("style"));
  TAVRIN_TRY_ASSIGN(document->style, read_style(style));
  TAVRIN_TRY_ASSIGN(Section sources, root.section("sources"));
  TAVRIN_TRY_ASSIGN(document->sources, read_sources(sources));
  TAVRIN_TRY_ASSIGN(Section enums, root.section("enums"));
  TAVRIN_TRY_ASSIGN(document->enum_groups, read_enum_groups(enums));
  TAVRIN_TRY_ASSIGN(Section motion_kinds, root.section("motion_kinds"));
  TAVRIN_TRY_ASSIGN(document->motion_kinds, read_motion_kinds(motion_kinds));

  for (const auto& [atom_name, atom] : document->atoms) {
    for (const auto& [prop_name, prop] : atom.props) {
      if (prop.kind != PropKind::Node && prop.kind != PropKind::Destinations) continue;
      OrderedMap<bool> props;
      if (const OrderedMap<bool>* existing = document->node_prop_index.find(atom_name)) props = *existing;
      props.insert(prop_name, prop.kind == PropKind::Destinations);
      document->node_prop_index.insert(atom_name, std::move(props));
    }
  }
  document->message_argument_types = message_argument_types(document->enum_groups);
  return std::shared_ptr<const VocabularyDocument>(std::move(document));
}

}  // namespace tavrin::interpreter::vocabulary
