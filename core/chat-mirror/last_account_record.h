#pragma once

// The record of `last.json`, the chat mirror's note of the account it served
// last: the account id and the name of the mirror key that goes with it (the
// key itself lives only in the secret storage). Written as the compact object
// {"user_id":…,"key":…}; read back by member name, ignoring other members.
// Where the file lies and when it is written belong to the mirror store.
//
// Plain value; any thread.

#include <optional>
#include <string>

#include "core/base/json_value.h"

namespace tavrin::chat_mirror {

struct LastAccountRecord {
  std::string account;
  std::string key;

  [[nodiscard]] json::JsonValue to_json() const;
  // None unless the value is an object with text members "user_id" and "key".
  [[nodiscard]] static std::optional<LastAccountRecord> from_json(const json::JsonValue& value);

  friend bool operator==(const LastAccountRecord&, const LastAccountRecord&) = default;
};

}  // namespace tavrin::chat_mirror
