#include "core/client-protocol/chat_part_ref.h"

#include <cmath>

namespace tavrin::client_protocol::chat {
namespace {

using json::JsonValue;

void put_text(json::JsonObject& object, const char* key, const std::optional<std::string>& value) {
  if (value) object.insert(key, JsonValue::from_str(*value));
}

void put_number(json::JsonObject& object, const char* key, const std::optional<std::uint32_t>& value) {
  if (value) object.insert(key, JsonValue::from_number(static_cast<double>(*value)));
}

// Absent or null: an empty field. A string: the text, empty reading as
// absent. Anything else refuses the record (false).
bool read_text(const JsonValue& object, const char* key, std::optional<std::string>& out) {
  const JsonValue* value = object.get(key);
  if (value == nullptr || value->is_null()) return true;
  const auto text = value->as_str();
  if (!text) return false;
  if (!text->empty()) out = std::string(*text);
  return true;
}

bool read_number(const JsonValue& object, const char* key, std::optional<std::uint32_t>& out) {
  const JsonValue* value = object.get(key);
  if (value == nullptr || value->is_null()) return true;
  const auto number = value->as_number();
  if (!number || !std::isfinite(*number)) return false;
  const double cut = std::trunc(*number);
  if (cut < 0 || cut > 2147483647.0) return false;
  out = static_cast<std::uint32_t>(cut);
  return true;
}

}  // namespace

JsonValue ChatPartRef::to_json() const {
  json::JsonObject object;
  put_text(object, "target_id", target_id);
  put_number(object, "part", part);
  put_text(object, "text", text);
  put_text(object, "role", role);
  put_text(object, "name", name);
  put_number(object, "target_seq", target_seq);
  put_number(object, "resume_seq", resume_seq);
  put_text(object, "kind", kind);
  put_text(object, "path", path);
  return JsonValue::from_object(std::move(object));
}

std::optional<ChatPartRef> ChatPartRef::from_json(const JsonValue* value) {
  if (value == nullptr || !value->is_object()) return std::nullopt;
  ChatPartRef ref;
  const bool read = read_text(*value, "target_id", ref.target_id) && read_text(*value, "text", ref.text) &&
                    read_text(*value, "role", ref.role) && read_text(*value, "name", ref.name) &&
                    read_text(*value, "kind", ref.kind) && read_text(*value, "path", ref.path) &&
                    read_number(*value, "part", ref.part) && read_number(*value, "target_seq", ref.target_seq) &&
                    read_number(*value, "resume_seq", ref.resume_seq);
  if (!read) return std::nullopt;
  return ref;
}

JsonValue ChoiceAnswer::to_json() const {
  json::JsonObject object;
  object.insert("kind", JsonValue::from_str(kind));
  object.insert("id", JsonValue::from_str(id));
  put_text(object, "option_id", option_id);
  put_number(object, "button_index", button_index);
  put_number(object, "item_index", item_index);
  if (item_path) {
    json::JsonArray items;
    items.reserve(item_path->size());
    for (const std::uint32_t index : *item_path) items.push_back(JsonValue::from_number(static_cast<double>(index)));
    object.insert("item_path", JsonValue::from_vec(std::move(items)));
  }
  put_text(object, "label", label);
  put_text(object, "origin", origin);
  return JsonValue::from_object(std::move(object));
}

JsonValue ChoiceAnswer::to_stored_json() const {
  JsonValue sent = to_json();
  if (!quote) return sent;
  json::JsonObject object = *sent.as_object();
  object.insert("quote", JsonValue::from_str(*quote));
  return JsonValue::from_object(std::move(object));
}

}  // namespace tavrin::client_protocol::chat
