#include "core/app-binding/client_runtime.h"

#include <cmath>

#include "core/client-protocol/client_runtime.h"
#include "core/client-protocol/device_preferences.h"
#include "core/client-protocol/keyed_values.h"

namespace tavrin::app_binding {

ClientRuntime::ClientRuntime()
    : login_(LoginState::not_known),
      root_state_(nullptr),
      session_(0),
      one_flag_(1),
      device_values_(std::make_shared<const client_protocol::storage::KeyedValues>()) {}

void ClientRuntime::attach_device_values(std::shared_ptr<const client_protocol::storage::KeyedValues> values) {
  std::lock_guard lock(mutex_);
  device_values_ = std::move(values);
}

std::shared_ptr<const client_protocol::storage::KeyedValues> ClientRuntime::device_values() const {
  std::lock_guard lock(mutex_);
  return device_values_;
}

std::optional<double> ClientRuntime::pane_width() const {
  return client_protocol::storage::device_preferences::pane_width(*device_values());
}

runtime::Async<void> ClientRuntime::set_pane_width(double width) {
  // The value goes in at once (a width that is not finite as null), so the
  // next window opened reads it; the returned work writes the file.
  return device_values()->set("window.pane_width",
                              std::isfinite(width) ? json::JsonValue::from_number(width) : json::JsonValue());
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

void ClientRuntime::attach_telemetry(std::shared_ptr<client_protocol::Telemetry> telemetry) {
  std::lock_guard lock(mutex_);
  telemetry_ = std::move(telemetry);
}

std::shared_ptr<client_protocol::Telemetry> ClientRuntime::telemetry() const {
  std::lock_guard lock(mutex_);
  return telemetry_;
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
