#include "core/client-protocol/authorization_error.h"

#include <ostream>

namespace tavrin::client_protocol {

std::string AuthorizationError::code() const {
  struct Visitor {
    std::string operator()(const RefreshFailed&) const { return "refresh_failed"; }
    std::string operator()(const SessionEnded&) const { return "session_ended"; }
    std::string operator()(const Unavailable&) const { return "unavailable"; }
    std::string operator()(const Transport& t) const { return std::string(transport_error_word(t.kind)); }
    std::string operator()(const UserConfirmation& u) const { return u.code; }
  };
  return std::visit(Visitor{}, case_);
}

std::ostream& operator<<(std::ostream& out, const AuthorizationError& error) {
  return out << "AuthorizationError{" << error.code() << "}";
}

}  // namespace tavrin::client_protocol
