#include "core/app-binding/client_runtime.h"

#include "core/client-protocol/client_runtime.h"

namespace tavrin::app_binding {

ClientRuntime::ClientRuntime()
    : login_(LoginState::not_known), root_state_(nullptr), session_(0), one_flag_(1) {}

std::optional<double> ClientRuntime::pane_width() const {
  std::lock_guard lock(mutex_);
  return pane_width_;
}

void ClientRuntime::set_pane_width(double width) {
  std::lock_guard lock(mutex_);
  pane_width_ = width;
}

void ClientRuntime::set_app_locked(bool locked) {
  std::shared_ptr<client_protocol::client_runtime::RuntimeHandle> backend;
  {
    std::lock_guard lock(mutex_);
    app_locked_ = locked;
    backend = backend_;
  }
  if (backend) backend->set_app_locked(locked);
}

void ClientRuntime::attach(std::shared_ptr<client_protocol::client_runtime::RuntimeHandle> backend) {
  std::lock_guard lock(mutex_);
  backend_ = std::move(backend);
}

std::shared_ptr<client_protocol::client_runtime::RuntimeHandle> ClientRuntime::backend() const {
  std::lock_guard lock(mutex_);
  return backend_;
}

bool ClientRuntime::app_locked() const {
  std::lock_guard lock(mutex_);
  return app_locked_;
}

runtime::Async<std::uint64_t> ClientRuntime::stop() {
  // This runtime holds no account and no chat withdrawal, so nothing is
  // unsettled; the client runtime's own stop hangs up, closes the account,
  // stops the session, flushes its files and ends its tasks.
  co_return 0;
}

}  // namespace tavrin::app_binding
