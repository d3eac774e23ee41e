#pragma once

// The OS port of the account's user-confirmation keys: it makes a key pair
// that only this device holds, signs with it (the system may ask the user
// first) and deletes it. The core knows a key only by its representation, an
// opaque name the port made, and its public key bytes.
//
// Every operation blocks on the operating system: call it from the runtime's
// blocking pool, never from an async worker. Any thread.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/base/expected.h"
#include "core/client-protocol/user_confirmation_error.h"

namespace tavrin::client_protocol {

struct CreatedKey {
  std::vector<std::uint8_t> representation;
  std::vector<std::uint8_t> public_key;
};

class UserConfirmationKeyPort {
 public:
  virtual ~UserConfirmationKeyPort() = default;
  // A new key; the port chooses its name.
  [[nodiscard]] virtual Expected<CreatedKey, KeyPortError> create() const = 0;
  // The signature of the message by the named key; `reason` is what the
  // system shows when it asks the user. A representation that names none of
  // the port's keys is invalidated.
  [[nodiscard]] virtual Expected<std::vector<std::uint8_t>, KeyPortError> sign(
      std::span<const std::uint8_t> representation, std::string_view message, std::string_view reason) const = 0;
  // Deletes the named key; a key that does not exist counts as deleted.
  [[nodiscard]] virtual Expected<void, KeyPortError> remove(std::span<const std::uint8_t> representation) const = 0;
};

}  // namespace tavrin::client_protocol
