#include "core/client-protocol/phone_sign_in.h"

#include <array>

namespace tavrin::client_protocol {
namespace {

constexpr std::array<std::string_view, 11> kTexts{"invalid_input",     "unsupported_country", "unavailable",
                                                 "too_many_requests", "invalid_code",        "code_expired",
                                                 "too_many_attempts", "identity_conflict",   "phone_conflict",
                                                 "phone_taken",       "failed"};

}  // namespace

std::string_view phone_failure_text(PhoneFailureCode code) { return kTexts.at(static_cast<std::size_t>(code)); }

std::optional<PhoneFailureCode> parse_phone_failure(std::string_view text) {
  for (std::size_t i = 0; i < kTexts.size(); ++i) {
    if (kTexts[i] == text) return static_cast<PhoneFailureCode>(i);
  }
  return std::nullopt;
}

void PhoneSignIn::Guard::apply(PhoneSignInEvent event) {
  struct Visitor {
    PhoneSignIn& state;
    void operator()(PhoneSignInEvent::RequestStarted&) const { state.taken_detail_.reset(); }
    void operator()(PhoneSignInEvent::Requested& e) const { state.pending_id_ = std::move(e.pending_id); }
    void operator()(PhoneSignInEvent::RequestFailed& e) const {
      if (e.code == PhoneFailureCode::phone_taken) state.taken_detail_ = std::move(e.detail);
    }
    void operator()(PhoneSignInEvent::Verified&) const { state.pending_id_.reset(); }
    void operator()(PhoneSignInEvent::VerifyFailed& e) const {
      if (e.code == PhoneFailureCode::code_expired || e.code == PhoneFailureCode::too_many_attempts) {
        state.pending_id_.reset();
      }
    }
  };
  std::visit(Visitor{*owner_}, event.value);
}

std::optional<std::string> PhoneSignIn::taken_detail() {
  std::lock_guard lock(mutex_);
  return taken_detail_;
}

}  // namespace tavrin::client_protocol
