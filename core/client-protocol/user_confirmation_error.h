#pragma once

// The failures of the account's user-confirmation key: what the key port
// reports for creating, signing with and deleting a device key
// (`KeyPortError`), and the one failure of a confirmation step of an account
// request (`UserConfirmationError`), with the code texts that callers, logs
// and the desktop see. Every code text is made only of "a"-"z", "0"-"9", ":"
// and "_", so it passes on without escaping.
//
// Plain values; no thread affinity.

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace tavrin::client_protocol {

// Why this device cannot hold a user-confirmation key.
enum class UnavailableReason : std::uint8_t { cannot_hold = 0, credential_not_set = 1 };
// "cannot_hold" or "credential_not_set".
[[nodiscard]] std::string_view unavailable_reason_name(UnavailableReason reason);

// An outside text made safe for a code: its first 64 characters, "A"-"Z"
// lowered, "a"-"z", "0"-"9" and ":" kept, every other character (also "_",
// a space, any non-ASCII character) one "_".
[[nodiscard]] std::string safe_code_text(std::string_view text);

struct KeyPortError {
  struct Unavailable {
    UnavailableReason reason = UnavailableReason::cannot_hold;
  };
  struct Cancelled {};
  // The representation names none of the port's keys.
  struct Invalidated {};
  struct Platform {
    std::string detail;
  };
  std::variant<Unavailable, Cancelled, Invalidated, Platform> value;

  // "cannot_hold", "credential_not_set", "cancelled", "invalidated", or
  // "platform:" and the detail made safe.
  [[nodiscard]] std::string code() const;
};
std::ostream& operator<<(std::ostream& out, const KeyPortError& error);

class UserConfirmationError {
 public:
  struct Cancelled {};
  struct RuntimeClosed {};
  struct Failed {
    std::string detail;
  };
  struct KeyNotMade {
    std::string detail;
  };
  struct KeyUnavailable {
    UnavailableReason reason = UnavailableReason::cannot_hold;
  };
  struct KeyNotRead {
    std::string detail;
  };
  struct KeyItemUnparsed {};
  struct KeyLost {};
  struct NotBound {
    std::uint16_t status = 0;
    std::optional<std::string> detail;
  };
  struct PortContractBreach {};
  using Case = std::variant<Cancelled, RuntimeClosed, Failed, KeyNotMade, KeyUnavailable, KeyNotRead,
                            KeyItemUnparsed, KeyLost, NotBound, PortContractBreach>;

  // From any case, implicitly.
  template <class T>
    requires std::is_constructible_v<Case, T&&>
  UserConfirmationError(T&& value) : case_(std::forward<T>(value)) {}  // NOLINT(runtime/explicit)

  // A key port failure while creating a key: cancelled, unavailable with its
  // reason, a platform failure as "key not made", and invalidated (which the
  // port must never answer here) as a breach of its contract.
  [[nodiscard]] static UserConfirmationError from_create(const KeyPortError& error);
  // A key port failure while signing: invalidated is a lost key, a platform
  // failure "failed".
  [[nodiscard]] static UserConfirmationError from_sign(const KeyPortError& error);

  [[nodiscard]] const Case& value() const { return case_; }
  template <class T>
  [[nodiscard]] bool is() const {
    return std::holds_alternative<T>(case_);
  }
  // "user_confirmation_cancelled", ..., with ":" and the safe detail, the
  // reason's name, or "http_<status>" and the plain detail where the case
  // carries one.
  [[nodiscard]] std::string code() const;

 private:
  Case case_;
};

}  // namespace tavrin::client_protocol
