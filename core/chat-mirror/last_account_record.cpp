#include "core/chat-mirror/last_account_record.h"

namespace tavrin::chat_mirror {

json::JsonValue LastAccountRecord::to_json() const {
  json::JsonObject object;
  object.insert("user_id", json::JsonValue::from_str(account));
  object.insert("key", json::JsonValue::from_str(key));
  return json::JsonValue::from_object(std::move(object));
}

std::optional<LastAccountRecord> LastAccountRecord::from_json(const json::JsonValue& value) {
  const json::JsonObject* object = value.as_object();
  if (object == nullptr) return std::nullopt;
  const json::JsonValue* user_id = object->get("user_id");
  if (user_id == nullptr || !user_id->is_string()) return std::nullopt;
  const json::JsonValue* key = object->get("key");
  if (key == nullptr || !key->is_string()) return std::nullopt;
  return LastAccountRecord{std::string(*user_id->as_str()), std::string(*key->as_str())};
}

}  // namespace tavrin::chat_mirror
