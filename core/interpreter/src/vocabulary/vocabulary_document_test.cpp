#include "core/interpreter/src/vocabulary/vocabulary_document.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/base/json_text.h"

namespace tavrin::interpreter::vocabulary {
namespace {

// A small document that passes every check: one atom, action, system action,
// style member, head, widget and motion kind, and all required enum groups.
constexpr std::string_view kBase = R"({
  "actions": {
    "open_url": {"gesture_bound": true, "params": {"url": {"kind": "template", "required": true}}, "platforms": ["desktop"]},
    "request_permission": {"gesture_bound": true, "gesture_exemption": {"param": "kind", "values": ["notifications"]},
                           "params": {"kind": {"kind": "permission_kind", "required": true}}},
    "server_action": {"gesture_bound": true, "read_only_names": ["a", "b"], "capability": "server",
                      "params": {"name": {"kind": "expression_string", "required": true},
                                 "error_local": {"kind": "local_name", "requires_type": "string"}}},
    "chat_search_step": {"params": {"direction": {"kind": "enum", "required": true, "values": ["older", "newer", "older"]}}}
  },
  "atoms": {
    "button": {"children": "list", "events": ["tap"], "user_gesture": ["tap"], "platforms": ["desktop"],
               "props": {"press": {"kind": "press"}, "disabled": {"kind": "expression_bool"},
                         "haptic": {"kind": "enum", "values": ["light_impact", "selection"]}}},
    "screen": {"children": "list", "events": ["mounted", "find"], "user_gesture": ["find"],
               "props": {"header": {"kind": "node"}, "tabs": {"kind": "destinations", "required": true},
                         "spacing": {"kind": "number", "scaled": true, "given": {"x": [1, 2]}},
                         "store": {"kind": "local_name", "requires_type": "object"},
                         "marker": {"kind": "node", "item": "marker"}}},
    "spacer": {"children": "none", "events": [], "props": {}}
  },
  "enums": {
    "haptic": ["light_impact"], "glyph": [], "permission": ["notifications"], "os_sheet": [], "os_settings": [],
    "presentation": [], "live_video_command": [], "onboarding_sound": [], "onboarding_submission_field": [],
    "writable_source_path": [], "edge": [], "alignment": ["top", "center"], "font_weight": [], "native_source": [],
    "press_button_style": [], "motion_transition": [], "route_param_type": [], "route_kind": ["root", "sheet"],
    "stage_object_anchor": [], "stage_object_facing": [], "stage_object_follow": [], "stage_object_appear": [],
    "stage_object_text_mode": [], "stage_object_on_busy": [], "text_run_field": ["text", "link"],
    "text_run_group_field": ["when"], "text_format_countdown_style": [], "text_format_elapsed_style": [],
    "text_format_ago_style": ["short"], "text_format_field": [], "screen_data_field": [], "lookup_field": [],
    "repeat_field": [], "color_scheme": ["light", "dark"], "shadow_layer_field": ["x", "y"],
    "shell_tab_field": [], "message_argument_type": ["select", "plural", "select"],
    "expression_operator": ["*", "??"], "onboarding_step": ["login"], "screen_data_request_params": {"a": 1}
  },
  "motion_kinds": {
    "appear_offset": {"node_declarable": true, "required_scalars": ["offset"], "optional_scalars": ["step"]},
    "phase": {"node_declarable": true, "phases": true, "required_scalars": []},
    "press": {"node_declarable": false, "required_scalars": []}
  },
  "sources": {
    "head_platforms": {"status": ["desktop"]},
    "heads": {"status": {"level": {"type": "number", "platforms": ["desktop"]},
                         "items": {"type": "array", "items": {"x": {"type": "string"}}},
                         "meta": {"type": "object", "open": true}}},
    "retired_client_fields": [], "server_heads": ["status"],
    "widget": {"timer": {"laps": {"type": "array"}, "running": {"type": "bool"}}}
  },
  "style": {"padding": {"kind": "number", "scaled": true}, "shape": {"kind": "enum", "values": ["rect", "circle"]}},
  "system_actions": {
    "copy_text": {"gesture_bound": true, "params": {"text": {"kind": "expression_string", "required": true},
                                                    "sensitive": {"kind": "expression_bool"}}},
    "scan_friend_qr": {"params": {}}
  }
})";

// The document with the member at `path` replaced (or removed when `value`
// is none), written back to text.
std::string with(std::vector<std::string> path, std::optional<std::string> value,
                 std::string_view base = kBase) {
  auto root = json::parse(base);
  EXPECT_TRUE(root) << root.error().message;
  std::optional<json::JsonValue> replacement;
  if (value) {
    auto parsed = json::parse(*value);
    EXPECT_TRUE(parsed) << *value;
    replacement = *parsed;
  }
  auto rebuild = [&](auto& self, const json::JsonValue& node, std::size_t depth) -> json::JsonValue {
    json::JsonObject object = node.as_object() ? *node.as_object() : json::JsonObject();
    const std::string& key = path[depth];
    if (depth + 1 == path.size()) {
      if (replacement) {
        object.insert(key, *replacement);
      } else {
        object.remove(key);
      }
    } else {
      const json::JsonValue* child = object.get(key);
      object.insert(key, self(self, child ? *child : json::JsonValue(), depth + 1));
    }
    return json::JsonValue::from_object(std::move(object));
  };
  return json::to_text(rebuild(rebuild, *root, 0));
}

std::string fault_of(const std::string& text) {
  auto parsed = parse_document(text);
  if (parsed) return "ACCEPTED";
  return parsed.error();
}

TEST(VocabularyDocument, BaseDocumentModel) {
  auto parsed = parse_document(kBase);
  ASSERT_TRUE(parsed) << parsed.error();
  const VocabularyDocument& document = **parsed;
  EXPECT_EQ(document.identity, identity_digest(kBase).substr(0, 16));

  ASSERT_EQ(document.atoms.size(), 3u);
  EXPECT_EQ(document.atoms.begin()->first, "button");
  const AtomDeclaration& screen = *document.atoms.find("screen");
  EXPECT_EQ(screen.children, ChildrenPolicy::List);
  EXPECT_EQ(screen.events.names(), (std::vector<std::string>{"mounted", "find"}));
  EXPECT_EQ(screen.user_gesture.names(), (std::vector<std::string>{"find"}));
  const PropDeclaration& spacing = *screen.props.find("spacing");
  EXPECT_EQ(spacing.kind, PropKind::Number);
  EXPECT_TRUE(spacing.scaled);
  ASSERT_TRUE(spacing.given);
  EXPECT_EQ(json::to_text(*spacing.given), R"({"x":[1,2]})");
  EXPECT_TRUE(screen.props.find("tabs")->required);
  EXPECT_EQ(screen.props.find("store")->requires_type, LocalType::Object);
  EXPECT_EQ(screen.props.find("marker")->item, "marker");
  EXPECT_EQ(document.atoms.find("button")->props.find("haptic")->values->names(),
            (std::vector<std::string>{"light_impact", "selection"}));

  const ActionDeclaration& server = *document.actions.find("server_action");
  ASSERT_TRUE(server.gesture.gesture_bound);
  ASSERT_TRUE(server.gesture.exemption);
  EXPECT_EQ(server.gesture.exemption->param, "name");
  EXPECT_EQ(server.gesture.exemption->values.names(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(document.actions.find("request_permission")->gesture.exemption->param, "kind");
  EXPECT_FALSE(document.actions.find("chat_search_step")->gesture.gesture_bound);
  EXPECT_EQ(document.actions.find("chat_search_step")->params.find("direction")->values->size(), 2u);
  EXPECT_EQ(server.params.find("error_local")->requires_type, LocalType::String);

  const SystemActionDeclaration& copy = *document.system_actions.find("copy_text");
  EXPECT_TRUE(copy.gesture_bound);
  EXPECT_TRUE(copy.params.find("text")->required);
  EXPECT_EQ(copy.params.find("sensitive")->kind, SystemParamKind::ExpressionBool);

  EXPECT_EQ(document.style.find("shape")->kind, StyleKind::Enum);
  EXPECT_EQ(document.sources.heads.find("status")->names(),
            (std::vector<std::string>{"level", "items", "meta"}));
  EXPECT_TRUE(document.sources.structured.contains("status.items"));
  EXPECT_TRUE(document.sources.structured.contains("status.meta"));
  EXPECT_FALSE(document.sources.structured.contains("status.level"));
  EXPECT_TRUE(document.sources.structured.contains("widget.timer.laps"));
  EXPECT_FALSE(document.sources.structured.contains("widget.timer.running"));

  EXPECT_EQ(document.enum_group(EnumGroupId::Alignment).names(), (std::vector<std::string>{"top", "center"}));
  EXPECT_EQ(document.message_argument_types,
            (std::vector<MessageArgumentType>{MessageArgumentType::Select, MessageArgumentType::Plural}));
  ASSERT_NE(document.motion_kind(MotionKind::AppearOffset), nullptr);
  EXPECT_EQ(document.motion_kind(MotionKind::AppearOffset)->required_scalars, std::vector<std::string>{"offset"});
  EXPECT_TRUE(document.motion_kind(MotionKind::Phase)->phases);
  EXPECT_FALSE(document.motion_kind(MotionKind::Press)->node_declarable);
  EXPECT_EQ(document.motion_kind(MotionKind::Bounce), nullptr);

  ASSERT_EQ(document.node_prop_index.size(), 1u);
  const OrderedMap<bool>& screen_nodes = *document.node_prop_index.find("screen");
  EXPECT_EQ(screen_nodes.size(), 3u);
  EXPECT_FALSE(*screen_nodes.find("header"));
  EXPECT_TRUE(*screen_nodes.find("tabs"));
}

TEST(VocabularyDocument, Identity) {
  const std::string text(kBase);
  auto plain = parse_document(text);
  auto with_feed = parse_document(text + "\n");
  ASSERT_TRUE(plain && with_feed);
  EXPECT_NE((*plain)->identity, (*with_feed)->identity);
  EXPECT_EQ((*plain)->identity.size(), 16u);

  const std::vector<std::pair<std::string, std::string>> versions = {
      {"12", "12"}, {"-3", "-3"}, {"0", "0"}, {"9007199254740991", "9007199254740991"}, {"1e3", "1000"}};
  for (const auto& [version, identity_text] : versions) {
    const std::string document = with({"version"}, version);
    auto parsed = parse_document(document);
    ASSERT_TRUE(parsed) << version;
    EXPECT_EQ((*parsed)->identity, identity_text);
    auto again = parse_document(document + "\n");
    ASSERT_TRUE(again);
    EXPECT_EQ((*again)->identity, identity_text);
  }
  // Refused before any section is read.
  for (const std::string version : {"2.5", "\"12\"", "null", "9007199254740992", "-9007199254740992", "true"}) {
    EXPECT_EQ(fault_of(with({"version"}, version, "{}")), "version: expected an integer vocabulary identity")
        << version;
  }
  EXPECT_EQ(identity_digest(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(VocabularyDocument, DocumentAndSectionFaults) {
  EXPECT_EQ(fault_of("[1]"), "vocabulary document must be an object");
  EXPECT_EQ(fault_of("{"), "vocabulary document is not JSON: EOF while parsing an object at line 1 column 1");
  EXPECT_EQ(fault_of("{}"), "atoms: expected an object");
  EXPECT_EQ(fault_of(with({"style"}, std::nullopt)), "style: expected an object");
  EXPECT_EQ(fault_of(with({"actions"}, "[]")), "actions: expected an object");
  EXPECT_EQ(fault_of(with({"sources", "widget"}, std::nullopt)), "sources.widget: expected an object");
}

TEST(VocabularyDocument, EntryFaults) {
  using Path = std::vector<std::string>;
  struct Case {
    Path path;
    std::optional<std::string> value;
    std::string fault;
  };
  const Path width = {"atoms", "button", "props", "width"};
  const std::vector<Case> cases = {
      // Props.
      {width, R"({"kind": "number", "item": "x"})", "atoms.button.props.width.item: item is node-only"},
      {width, R"({"kind": "enum"})", "atoms.button.props.width.values: enum kind requires values and values are enum-only"},
      {width, R"({"kind": "enum", "values": []})", "atoms.button.props.width.values: enum kind requires values and values are enum-only"},
      {width, R"({"kind": "number", "values": ["a"]})", "atoms.button.props.width.values: enum kind requires values and values are enum-only"},
      {width, R"({"kind": "enum", "values": ["\u00e9"]})", "atoms.button.props.width.values: name '\xC3\xA9' is not ASCII"},
      {width, R"({"kind": "bool", "requires_type": "string"})", "atoms.button.props.width.requires_type: requires_type is local_name-only"},
      {width, R"({"kind": "local_name", "requires_type": "list"})", "atoms.button.props.width.requires_type: 'list' is not a local type"},
      {width, R"({"kind": "Bool"})", "atoms.button.props.width.kind: kind 'Bool' has no value interpretation"},
      {width, R"({"required": true})", "atoms.button.props.width.kind: expected a string"},
      {width, R"({"kind": "bool", "required": "yes"})", "atoms.button.props.width.required: expected a bool"},
      {width, R"({"kind": "bool", "scaled": 1})", "atoms.button.props.width.scaled: expected a bool"},
      {width, "3", "atoms.button.props.width: expected an object"},
      {{"atoms", "button", "props", "w\xC3\xAD" "dth"}, R"({"kind": "bool"})", "atoms.button.props.w\xC3\xAD" "dth: name 'w\xC3\xAD" "dth' is not ASCII"},
      // Atoms.
      {{"atoms", "button", "user_gesture"}, R"(["tap", "tap"])", "atoms.button.user_gesture: duplicate event"},
      {{"atoms", "button", "user_gesture"}, R"(["hold"])", "atoms.button.user_gesture: 'hold' is not an event of the atom"},
      {{"atoms", "button", "user_gesture"}, R"("tap")", "atoms.button.user_gesture: expected a string list"},
      {{"atoms", "button", "platforms"}, "[]", "atoms.button.platforms: platforms must not be empty"},
      {{"atoms", "button", "platforms"}, R"(["desktop", "desktop"])", "atoms.button.platforms: 'desktop' is repeated"},
      {{"atoms", "button", "platforms"}, R"(["web"])", "atoms.button.platforms: 'web' is not an assembly target"},
      {{"atoms", "button", "children"}, R"("List")", "atoms.button.children: 'List' is not a children policy"},
      {{"atoms", "button", "children"}, std::nullopt, "atoms.button.children: expected a string"},
      {{"atoms", "button", "events"}, std::nullopt, "atoms.button.events: expected a string list"},
      {{"atoms", "button", "events"}, R"(["tap", 1])", "atoms.button.events: expected a string list"},
      {{"atoms", "button", "props"}, std::nullopt, "atoms.button.props: expected an object"},
      {{"atoms", "b\xC3\xBCtton"}, R"({"children": "none"})", "atoms.b\xC3\xBCtton: name 'b\xC3\xBCtton' is not ASCII"},
      {{"atoms", "spacer"}, "[]", "atoms.spacer: expected an object"},
      // Actions.
      {{"actions", "server_action", "gesture_bound"}, std::nullopt, "actions.server_action.read_only_names: read_only_names is gesture_bound-only"},
      {{"actions", "request_permission", "gesture_bound"}, "false", "actions.request_permission.gesture_exemption: gesture_exemption is gesture_bound-only"},
      {{"actions", "server_action", "gesture_exemption"}, R"({"param": "p", "values": ["v"]})", "actions.server_action.gesture_exemption: an action declares read_only_names or gesture_exemption, not both"},
      {{"actions", "server_action", "gesture_exemption"}, R"({"param": "p", "values": []})", "actions.server_action.gesture_exemption.values: expected a non-empty string list"},
      {{"actions", "request_permission", "gesture_exemption"}, R"({"values": ["v"]})", "actions.request_permission.gesture_exemption.param: expected a string"},
      {{"actions", "request_permission", "gesture_exemption"}, R"([])", "actions.request_permission.gesture_exemption: expected an object"},
      {{"actions", "open_url", "params", "url"}, R"({"kind": "number", "values": ["a"]})", "actions.open_url.params.url.values: enum kind requires values and values are enum-only"},
      {{"actions", "open_url", "params", "url"}, R"({"kind": "route_name", "requires_type": "string"})", "actions.open_url.params.url.requires_type: requires_type is local_name-only"},
      {{"actions", "open_url", "params", "url"}, R"({"kind": "url"})", "actions.open_url.params.url.kind: kind 'url' has no value interpretation"},
      {{"actions", "open_url", "params"}, std::nullopt, "actions.open_url.params: expected an object"},
      {{"actions", "open_url", "platforms"}, R"(["ios", "ios"])", "actions.open_url.platforms: 'ios' is repeated"},
      // System actions.
      {{"system_actions", "copy_text", "params", "text", "kind"}, R"("expression")", "system_actions.copy_text.params.text.kind: kind 'expression' has no value interpretation"},
      {{"system_actions", "copy_text", "gesture_bound"}, "1", "system_actions.copy_text.gesture_bound: expected a bool"},
      {{"system_actions", "copy_text", "params", "text"}, "null", "system_actions.copy_text.params.text: expected an object"},
      // Style.
      {{"style", "shape", "values"}, "[]", "style.shape.values: enum kind requires values and values are enum-only"},
      {{"style", "padding", "kind"}, R"("length")", "style.padding.kind: kind 'length' has no value interpretation"},
      {{"style", "p\xC3\xA4""d"}, R"({"kind": "number"})", "style.p\xC3\xA4""d: name 'p\xC3\xA4""d' is not ASCII"},
      // Sources.
      {{"sources", "heads", "status", "level", "type"}, R"("integer")", "sources.heads.status.level.type: 'integer' is not a source value type"},
      {{"sources", "head_platforms", "world_assets"}, R"(["desktop"])", "sources.head_platforms.world_assets: platforms declared for an unknown head"},
      {{"sources", "head_platforms", "status"}, "[]", "sources.head_platforms.status: platforms must not be empty"},
      {{"sources", "heads", "status", "level", "platforms"}, R"(["web"])", "sources.heads.status.level.platforms: 'web' is not an assembly target"},
      {{"sources", "widget", "timer", "laps"}, "1", "sources.widget.timer.laps: expected an object"},
      {{"sources", "heads", "status"}, "[]", "sources.heads.status: expected an object"},
      // Enums.
      {{"enums", "shadow_layer_field"}, std::nullopt, "enums.shadow_layer_field: missing enum group"},
      {{"enums", "expression_operator"}, std::nullopt, "enums.expression_operator: missing enum group"},
      {{"enums", "shadow_layer_field"}, R"(["x", "z"])", "enums.shadow_layer_field: 'z' has no value interpretation"},
      {{"enums", "color_scheme"}, R"(["Dark"])", "enums.color_scheme: 'Dark' has no value interpretation"},
      {{"enums", "route_kind"}, R"(["sheet", "modal"])", "enums.route_kind: 'modal' has no value interpretation"},
      {{"enums", "route_kind"}, R"(["modal", "\u00e9"])", "enums.route_kind: name '\xC3\xA9' is not ASCII"},
      {{"enums", "haptic"}, R"("x")", "enums.haptic: expected a string list"},
      // Motion kinds.
      {{"motion_kinds", "glide"}, R"({"node_declarable": true, "required_scalars": []})", "motion_kinds.glide: kind 'glide' has no value interpretation"},
      {{"motion_kinds", "glide"}, "1", "motion_kinds.glide: kind 'glide' has no value interpretation"},
      {{"motion_kinds", "bounce"}, R"({"required_scalars": []})", "motion_kinds.bounce.node_declarable: expected a bool"},
      {{"motion_kinds", "bounce"}, R"({"required_scalars": [], "node_declarable": 1})", "motion_kinds.bounce.node_declarable: expected a bool"},
      {{"motion_kinds", "bounce"}, R"({"node_declarable": true})", "motion_kinds.bounce.required_scalars: expected a string list"},
      {{"motion_kinds", "phase", "phases"}, R"("yes")", "motion_kinds.phase.phases: expected a bool"},
      {{"motion_kinds", "bounce"}, "[]", "motion_kinds.bounce: expected an object"},
  };
  for (const Case& c : cases) EXPECT_EQ(fault_of(with(c.path, c.value)), c.fault) << c.fault;
}

TEST(VocabularyDocument, AcceptedVariants) {
  // An empty read_only_names list without gesture_bound declares nothing.
  auto empty_names = parse_document(with({"actions", "chat_search_step", "read_only_names"}, "[]"));
  ASSERT_TRUE(empty_names) << empty_names.error();
  EXPECT_FALSE((*empty_names)->actions.find("chat_search_step")->gesture.exemption);
  // Any text in an unchecked group; groups the reader does not know are ignored.
  EXPECT_TRUE(parse_document(with({"enums", "haptic"}, R"(["anything", "at_all"])")));
  EXPECT_TRUE(parse_document(with({"enums", "unknown_group"}, "5")));
  // Unnamed keys at any level change nothing.
  auto extra = parse_document(with({"atoms", "spacer", "capability"}, R"({"deep": [1]})"));
  ASSERT_TRUE(extra);
  EXPECT_EQ((*extra)->atoms.size(), 3u);
  // A repeated event is kept once.
  auto events = parse_document(with({"atoms", "spacer", "events"}, R"(["seen", "seen"])"));
  ASSERT_TRUE(events);
  EXPECT_EQ((*events)->atoms.find("spacer")->events.size(), 1u);
}

TEST(VocabularyKinds, ReadersAndParsers) {
  EXPECT_EQ(parse_motion_kind("press"), MotionKind::Press);
  EXPECT_EQ(static_cast<int>(*parse_motion_kind("press")), 16);
  EXPECT_EQ(parse_motion_kind("Press"), std::nullopt);
  EXPECT_EQ(parse_instance_root("device"), std::nullopt);
  EXPECT_EQ(parse_instance_root("screen"), InstanceRoot::Screen);
  EXPECT_EQ(parse_prop_kind("write_path"), PropKind::WritePath);
  EXPECT_EQ(static_cast<int>(*parse_prop_kind("write_path")), 29);
  EXPECT_EQ(static_cast<int>(*parse_style_kind("width")), 18);
  EXPECT_EQ(static_cast<int>(*parse_action_param_kind("template")), 21);
  EXPECT_EQ(parse_presentation("chat_card"), Presentation::ChatCard);
  EXPECT_EQ(name_of(EnumGroupId::ExpressionOperator), "expression_operator");
  EXPECT_EQ(name_of(MotionKind::Waveform), "waveform");
}

}  // namespace
}  // namespace tavrin::interpreter::vocabulary
