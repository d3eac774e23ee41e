#pragma once

// What the login-session controller needs of the account's user-confirmation
// state: dropping the device key of an earlier login, and settling keys owed
// for removal. The user-confirmation state implements it; the controller
// calls it under its own mutex, and the state takes only its own short locks.

namespace tavrin::client_protocol {

class LoginConfirmationLink {
 public:
  virtual ~LoginConfirmationLink() = default;
  virtual void clear_for_new_login() = 0;
  virtual void settle_owed_removals() = 0;
};

}  // namespace tavrin::client_protocol
