#include "core/interpreter/src/compile/message_refs.h"

namespace tavrin::interpreter::definitions {

namespace {

using json::JsonArray;
using json::JsonObject;
using json::JsonValue;
using Resolved = Expected<std::optional<JsonValue>, MessageRefError>;

Resolved fail(MessageRefError::Case kind, std::string key, const MessageContext& context) {
  return tl::unexpected(MessageRefError{kind, std::move(key), context.name});
}

}  // namespace

std::string MessageRefError::text() const {
  switch (kind) {
    case Case::Template: return "a $t value stands where messages are resolved";
    case Case::ExtraMembers: return "a $m object holds other members";
    case Case::NotAKey: return "$m must hold a message key";
    case Case::Unknown: return "unknown message " + key + " in " + context;
  }
  return {};
}

Resolved resolve_messages(const JsonValue& value, const MessageContext& context) {
  if (const JsonArray* items = value.as_array()) {
    std::optional<JsonArray> changed;
    for (std::size_t i = 0; i < items->size(); ++i) {
      auto resolved = resolve_messages((*items)[i], context);
      if (!resolved) return resolved;
      if (!*resolved) {
        if (changed) changed->push_back((*items)[i]);
        continue;
      }
      if (!changed) changed.emplace(items->begin(), items->begin() + static_cast<std::ptrdiff_t>(i));
      changed->push_back(std::move(**resolved));
    }
    if (!changed) return std::optional<JsonValue>();
    return std::optional(JsonValue::from_vec(std::move(*changed)));
  }
  const JsonObject* object = value.as_object();
  if (object == nullptr) return std::optional<JsonValue>();
  if (const JsonValue* key = object->get("$m")) {
    if (object->size() != 1) return fail(MessageRefError::Case::ExtraMembers, "", context);
    auto name = key->as_str();
    if (!name) return fail(MessageRefError::Case::NotAKey, "", context);
    for (const JsonObject* catalog : context.catalogs) {
      const JsonValue* message = catalog != nullptr ? catalog->get(*name) : nullptr;
      if (message != nullptr) return std::optional(*message);
    }
    return fail(MessageRefError::Case::Unknown, std::string(*name), context);
  }
  if (object->contains_key("$t")) return fail(MessageRefError::Case::Template, "", context);
  std::optional<JsonObject> changed;
  std::size_t index = 0;
  for (const auto& member : *object) {
    auto resolved = resolve_messages(member.value, context);
    if (!resolved) return resolved;
    if (*resolved && !changed) {
      changed.emplace();
      std::size_t copied = 0;
      for (const auto& earlier : *object) {
        if (copied++ == index) break;
        changed->insert(earlier.key, earlier.value);
      }
    }
    if (changed) changed->insert(member.key, *resolved ? std::move(**resolved) : member.value);
    ++index;
  }
  if (!changed) return std::optional<JsonValue>();
  return std::optional(JsonValue::from_object(std::move(*changed)));
}

Expected<JsonValue, MessageRefError> resolve_messages_or_copy(const JsonValue& value, const MessageContext& context) {
  auto resolved = resolve_messages(value, context);
  if (!resolved) return tl::unexpected(std::move(resolved).error());
  return *resolved ? std::move(**resolved) : value;
}

}  // namespace tavrin::interpreter::definitions
