#include "core/client-protocol/user_confirmation_error.h"

#include <algorithm>
#include <ostream>

namespace tavrin::client_protocol {
namespace {

constexpr std::size_t kSafeLength = 64;

// Lengths of the UTF-8 sequences by their lead byte; a stray byte counts one.
std::size_t sequence_length(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

bool is_plain_detail(std::string_view detail) {
  if (detail.size() > kSafeLength) return false;
  for (const char c : detail) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ':' || c == '_';
    if (!plain) return false;
  }
  return true;
}

}  // namespace

std::string_view unavailable_reason_name(UnavailableReason reason) {
  return reason == UnavailableReason::credential_not_set ? "credential_not_set" : "cannot_hold";
}

std::string safe_code_text(std::string_view text) {
  std::string out;
  std::size_t at = 0;
  for (std::size_t count = 0; at < text.size() && count < kSafeLength; ++count) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = std::min(sequence_length(lead), text.size() - at);
    if (length == 1 && lead >= 'A' && lead <= 'Z') {
      out.push_back(static_cast<char>(lead - 'A' + 'a'));
    } else if (length == 1 && ((lead >= 'a' && lead <= 'z') || (lead >= '0' && lead <= '9') || lead == ':')) {
      out.push_back(static_cast<char>(lead));
    } else {
      out.push_back('_');
    }
    at += length;
  }
  return out;
}

std::string KeyPortError::code() const {
  struct Visitor {
    std::string operator()(const Unavailable& u) const { return std::string(unavailable_reason_name(u.reason)); }
    std::string operator()(const Cancelled&) const { return "cancelled"; }
    std::string operator()(const Invalidated&) const { return "invalidated"; }
    std::string operator()(const Platform& p) const { return "platform:" + safe_code_text(p.detail); }
  };
  return std::visit(Visitor{}, value);
}

std::ostream& operator<<(std::ostream& out, const KeyPortError& error) {
  return out << "KeyPortError{" << error.code() << "}";
}

UserConfirmationError UserConfirmationError::from_create(const KeyPortError& error) {
  struct Visitor {
    Case operator()(const KeyPortError::Unavailable& u) const { return KeyUnavailable{u.reason}; }
    Case operator()(const KeyPortError::Cancelled&) const { return Cancelled{}; }
    Case operator()(const KeyPortError::Invalidated&) const { return PortContractBreach{}; }
    Case operator()(const KeyPortError::Platform& p) const { return KeyNotMade{p.detail}; }
  };
  return UserConfirmationError(std::visit(Visitor{}, error.value));
}

UserConfirmationError UserConfirmationError::from_sign(const KeyPortError& error) {
  struct Visitor {
    Case operator()(const KeyPortError::Unavailable& u) const { return KeyUnavailable{u.reason}; }
    Case operator()(const KeyPortError::Cancelled&) const { return Cancelled{}; }
    Case operator()(const KeyPortError::Invalidated&) const { return KeyLost{}; }
    Case operator()(const KeyPortError::Platform& p) const { return Failed{p.detail}; }
  };
  return UserConfirmationError(std::visit(Visitor{}, error.value));
}

std::string UserConfirmationError::code() const {
  struct Visitor {
    std::string operator()(const Cancelled&) const { return "user_confirmation_cancelled"; }
    std::string operator()(const RuntimeClosed&) const { return "user_confirmation_runtime_closed"; }
    std::string operator()(const Failed& f) const { return "user_confirmation_failed:" + safe_code_text(f.detail); }
    std::string operator()(const KeyNotMade& f) const {
      return "user_confirmation_key_not_made:" + safe_code_text(f.detail);
    }
    std::string operator()(const KeyUnavailable& u) const {
      return "user_confirmation_key_unavailable:" + std::string(unavailable_reason_name(u.reason));
    }
    std::string operator()(const KeyNotRead& f) const {
      return "user_confirmation_key_not_read:" + safe_code_text(f.detail);
    }
    std::string operator()(const KeyItemUnparsed&) const { return "user_confirmation_key_item_unparsed"; }
    std::string operator()(const KeyLost&) const { return "user_confirmation_key_lost"; }
    std::string operator()(const NotBound& n) const {
      const std::string status = "http_" + std::to_string(n.status);
      std::string code = "user_confirmation_not_bound:" + status;
      if (n.detail) code += ":" + (is_plain_detail(*n.detail) ? *n.detail : status);
      return code;
    }
    std::string operator()(const PortContractBreach&) const { return "user_confirmation_port_contract_breach"; }
  };
  return std::visit(Visitor{}, case_);
}

}  // namespace tavrin::client_protocol
