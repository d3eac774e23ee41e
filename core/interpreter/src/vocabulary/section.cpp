#include "core/interpreter/src/vocabulary/section.h"

namespace tavrin::interpreter::vocabulary {
namespace {

std::optional<std::vector<std::string>> as_string_list(const JsonValue& value) {
  const json::JsonArray* items = value.as_array();
  if (items == nullptr) return std::nullopt;
  std::vector<std::string> names;
  names.reserve(items->size());
  for (const JsonValue& item : *items) {
    auto text = item.as_str();
    if (!text) return std::nullopt;
    names.emplace_back(*text);
  }
  return names;
}

template <class Kind>
Read<Kind> read_kind(const Section& entry, std::optional<Kind> (*parse)(std::string_view)) {
  TAVRIN_TRY_ASSIGN(std::string name, entry.string("kind"));
  if (auto kind = parse(name)) return *kind;
  return entry.error("kind", "kind '" + name + "' has no value interpretation");
}

}  // namespace

std::string Section::path_of(std::string_view key) const {
  if (path_.empty()) return std::string(key);
  std::string path = path_;
  path += '.';
  path += key;
  return path;
}

tl::unexpected<Fault> Section::error(std::string_view key, std::string_view message) const {
  std::string text = path_of(key);
  text += ": ";
  text += message;
  return tl::unexpected<Fault>(std::move(text));
}

Read<Section> Section::child(std::string_view key, const JsonValue* value) const {
  const JsonObject* object = value == nullptr ? nullptr : value->as_object();
  if (object == nullptr) return error(key, "expected an object");
  return Section(path_of(key), *object);
}

Read<Section> Section::section(std::string_view key) const { return child(key, get(key)); }

Read<std::string> Section::string(std::string_view key) const {
  const JsonValue* value = get(key);
  if (value != nullptr) {
    if (auto text = value->as_str()) return std::string(*text);
  }
  return error(key, "expected a string");
}

Read<std::optional<std::string>> Section::optional_string(std::string_view key) const {
  const JsonValue* value = get(key);
  if (value == nullptr) return std::optional<std::string>();
  if (auto text = value->as_str()) return std::optional<std::string>(std::string(*text));
  return error(key, "expected a string");
}

Read<std::optional<std::vector<std::string>>> Section::string_list(std::string_view key) const {
  const JsonValue* value = get(key);
  if (value == nullptr) return std::optional<std::vector<std::string>>();
  if (auto names = as_string_list(*value)) return std::optional<std::vector<std::string>>(std::move(*names));
  return error(key, "expected a string list");
}

Read<std::vector<std::string>> Section::required_string_list(std::string_view key) const {
  const JsonValue* value = get(key);
  if (value != nullptr) {
    if (auto names = as_string_list(*value)) return std::move(*names);
  }
  return error(key, "expected a string list");
}

Read<bool> Section::flag(std::string_view key) const {
  const JsonValue* value = get(key);
  if (value == nullptr) return false;
  if (auto flag = value->as_bool()) return *flag;
  return error(key, "expected a bool");
}

bool is_ascii(std::string_view name) noexcept {
  for (const char c : name) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

Read<std::optional<OrderedSet>> read_values(const Section& entry, bool is_enum) {
  TAVRIN_TRY_ASSIGN(auto values, entry.string_list("values"));
  if (!values) {
    if (!is_enum) return std::optional<OrderedSet>();
    return entry.error("values", "enum kind requires values and values are enum-only");
  }
  OrderedSet set;
  for (std::string& value : *values) {
    if (!is_ascii(value)) return entry.error("values", "name '" + value + "' is not ASCII");
    set.insert(std::move(value));
  }
  if (!is_enum || set.empty()) return entry.error("values", "enum kind requires values and values are enum-only");
  return std::optional<OrderedSet>(std::move(set));
}

Read<std::optional<LocalType>> read_requires_type(const Section& entry, bool is_local_name) {
  TAVRIN_TRY_ASSIGN(auto text, entry.optional_string("requires_type"));
  if (!text) return std::optional<LocalType>();
  if (!is_local_name) return entry.error("requires_type", "requires_type is local_name-only");
  if (auto type = parse_local_type(*text)) return std::optional<LocalType>(*type);
  return entry.error("requires_type", "'" + *text + "' is not a local type");
}

Read<void> read_platforms(const Section& section, std::string_view key) {
  TAVRIN_TRY_ASSIGN(auto platforms, section.string_list(key));
  if (!platforms) return {};
  if (platforms->empty()) return section.error(key, "platforms must not be empty");
  for (std::size_t i = 0; i < platforms->size(); ++i) {
    const std::string& member = (*platforms)[i];
    if (member != "desktop" && member != "ios" && member != "android") {
      return section.error(key, "'" + member + "' is not an assembly target");
    }
    for (std::size_t earlier = 0; earlier < i; ++earlier) {
      if ((*platforms)[earlier] == member) return section.error(key, "'" + member + "' is repeated");
    }
  }
  return {};
}

Read<PropKind> read_prop_kind(const Section& entry) { return read_kind(entry, &parse_prop_kind); }
Read<StyleKind> read_style_kind(const Section& entry) { return read_kind(entry, &parse_style_kind); }
Read<SystemParamKind> read_system_param_kind(const Section& entry) {
  return read_kind(entry, &parse_system_param_kind);
}
Read<ActionParamKind> read_action_param_kind(const Section& entry) {
  return read_kind(entry, &parse_action_param_kind);
}

}  // namespace tavrin::interpreter::vocabulary
