#pragma once

// Message references in definition values: an object {"$m": key} stands for
// the text of a message of the bundle's catalogs and is replaced by it; an
// object carrying "$t" must not be resolved this way.

#include <optional>
#include <string>
#include <vector>

#include "core/base/expected.h"
#include "core/base/json_value.h"

namespace tavrin::interpreter::definitions {

struct MessageRefError {
  enum class Case : std::uint8_t {
    // A "$t" marker in a value that is resolved.
    Template = 0,
    // A "$m" object with other members.
    ExtraMembers = 1,
    // The value of "$m" is not a text.
    NotAKey = 2,
    // No catalog holds the key.
    Unknown = 3,
  };
  Case kind = Case::Unknown;
  std::string key;
  std::string context;

  [[nodiscard]] std::string text() const;
};

// What a value is resolved against: catalogs searched in order (the first
// that holds the key wins) and the name of the place, for faults.
struct MessageContext {
  std::vector<const json::JsonObject*> catalogs;
  std::string name;
};

// The value with every "$m" object replaced by its message; none when the
// value holds no "$m" object.
// TODO: messages are taken as stored; formatting with arguments waits for
// the message-format lowering of message references.
[[nodiscard]] Expected<std::optional<json::JsonValue>, MessageRefError> resolve_messages(
    const json::JsonValue& value, const MessageContext& context);
// The resolved value, or the value itself when nothing changed.
[[nodiscard]] Expected<json::JsonValue, MessageRefError> resolve_messages_or_copy(const json::JsonValue& value,
                                                                                 const MessageContext& context);

}  // namespace tavrin::interpreter::definitions
