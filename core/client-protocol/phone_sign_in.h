#pragma once

// What survives between the exchanges of a phone sign-in: the pending id of
// the last code request (needed to verify the code or to report that none
// arrived) and the detail of the last "phone_taken" refusal. The phone
// sign-in capabilities read and change it around their exchanges.
//
// Shared; any thread. One mutex guards both fields, held only to read or
// change them, never across an exchange with the backend.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tavrin::client_protocol {

enum class PhoneFailureCode : std::uint8_t {
  invalid_input = 0,
  unsupported_country = 1,
  unavailable = 2,
  too_many_requests = 3,
  invalid_code = 4,
  code_expired = 5,
  too_many_attempts = 6,
  identity_conflict = 7,
  phone_conflict = 8,
  phone_taken = 9,
  failed = 10,
};
// "invalid_input", ..., "failed".
[[nodiscard]] std::string_view phone_failure_text(PhoneFailureCode code);
[[nodiscard]] std::optional<PhoneFailureCode> parse_phone_failure(std::string_view text);

struct PhoneSignInEvent {
  struct RequestStarted {};
  struct Requested {
    std::string pending_id;
  };
  struct RequestFailed {
    std::string detail;
    PhoneFailureCode code = PhoneFailureCode::failed;
  };
  struct Verified {};
  struct VerifyFailed {
    PhoneFailureCode code = PhoneFailureCode::failed;
  };
  std::variant<RequestStarted, Requested, RequestFailed, Verified, VerifyFailed> value;
};

class PhoneSignIn {
 public:
  class Guard {
   public:
    [[nodiscard]] const std::optional<std::string>& pending_id() const { return owner_->pending_id_; }
    // A new code request clears the taken detail; a code request answered
    // sets the pending id; a "phone_taken" refusal keeps its detail; a
    // verified code, or one refused as expired or tried too often, ends the
    // pending id.
    void apply(PhoneSignInEvent event);

   private:
    friend class PhoneSignIn;
    explicit Guard(PhoneSignIn* owner) : lock_(owner->mutex_), owner_(owner) {}
    std::unique_lock<std::mutex> lock_;
    PhoneSignIn* owner_;
  };

  [[nodiscard]] Guard lock() { return Guard(this); }
  [[nodiscard]] std::optional<std::string> taken_detail();

 private:
  std::mutex mutex_;
  std::optional<std::string> pending_id_;    // guarded by mutex_
  std::optional<std::string> taken_detail_;  // guarded by mutex_
};

}  // namespace tavrin::client_protocol
