#pragma once

// The failure of a passkey sign-in and its code text, which the passkey
// capability logs and counts in telemetry.
//
// Plain value; any thread.

#include <optional>
#include <string>
#include <variant>

#include "core/base/log_words.h"

namespace tavrin::client_protocol {

struct PasskeySignInError {
  struct Cancelled {};
  struct InvalidResponse {};
  struct Failed {
    std::optional<std::string> detail;
  };
  std::variant<Cancelled, InvalidResponse, Failed> value;

  // "cancelled", "invalid_response", "failed", or "failed:" and the safe-word
  // form of the detail (an outside text never reaches a log as it is).
  [[nodiscard]] std::string code() const {
    if (std::holds_alternative<Cancelled>(value)) return "cancelled";
    if (std::holds_alternative<InvalidResponse>(value)) return "invalid_response";
    const auto& failed = std::get<Failed>(value);
    if (!failed.detail) return "failed";
    return "failed:" + log_words::safe_word(*failed.detail);
  }
};

}  // namespace tavrin::client_protocol
