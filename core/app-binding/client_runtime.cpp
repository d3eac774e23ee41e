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
  // The backend client's own stop winds down its account, session, telemetry
  // and tasks; without one nothing is unsettled.
  const auto backend = this->backend();
  if (!backend) co_return 0;
  co_return co_await client_protocol::client_runtime::RuntimeShared::stop(backend->shared());
}

}  // namespace tavrin::app_binding
