#pragma once

// The session's Secret Service (org.freedesktop.secrets), reached through
// libsecret. A `SecretService` stands for items of one schema in the default
// collection; every item carries the schema's string attributes and one
// secret value. It is connected only when the service answers on the session
// bus and its default collection exists and is unlocked, so no later call
// waits on an unlock prompt that nobody can answer.
//
// Any thread may call any operation; each call runs on the calling thread
// over a private GLib main context and waits at most the call limit given
// at connection, after which it is cancelled.
//
// Failure codes: "unavailable" (no session bus, or no Secret Service on it),
// "locked" (no default collection, or it is locked), "timed_out" (the limit
// passed), "refused" (the service answered with an error). The message names
// the call and carries the service's own error text.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/expected.h"

namespace tavrin::platform::secret_service {

// Attribute names and values of one item, all text (UTF-8).
using Attributes = std::vector<std::pair<std::string, std::string>>;

class SecretService {
 public:
  // Connects to the Secret Service of the session bus for items of the
  // schema `schema_name` with the string attributes `attribute_names`.
  // Connecting waits at most `connect_limit`; each later call `call_limit`.
  [[nodiscard]] static Expected<SecretService> connect(std::string schema_name,
                                                       std::vector<std::string> attribute_names,
                                                       std::chrono::milliseconds connect_limit,
                                                       std::chrono::milliseconds call_limit);

  SecretService(SecretService&&) noexcept;
  SecretService& operator=(SecretService&&) noexcept;
  ~SecretService();

  // Stores `value` under `attributes` in the default collection, replacing
  // the item those attributes name, if any.
  [[nodiscard]] Expected<void> store(const Attributes& attributes, std::string_view label,
                                     std::span<const std::uint8_t> value) const;

  // Looks the item up. When one is found its value is lent to `take` for the
  // duration of that call (libsecret wipes it afterwards) and the answer is
  // true; no item answers false.
  [[nodiscard]] Expected<bool> lookup(const Attributes& attributes,
                                      const std::function<void(std::span<const std::uint8_t>)>& take) const;

  // Removes every item matching `attributes`; none matching is done too.
  [[nodiscard]] Expected<void> clear(const Attributes& attributes) const;

 private:
  struct State;
  explicit SecretService(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace tavrin::platform::secret_service
