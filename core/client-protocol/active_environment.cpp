#include "core/client-protocol/active_environment.h"

#include <utility>

#include "core/client-protocol/trust_telemetry.h"
#include "core/runtime/runtime.h"

namespace tavrin::client_protocol {

EnvironmentRecord EnvironmentRecord::of(EnvironmentEndpoints entry) {
  std::string origin = entry.api_origin();
  return EnvironmentRecord{std::move(origin), std::move(entry)};
}

std::shared_ptr<ActiveEnvironment> ActiveEnvironment::fixed(
    SharedEnvironmentRecord record, std::shared_ptr<NetworkTrustTelemetry> telemetry) {
  if (telemetry && telemetry->telemetry()) {
    EndpointResolverBoot boot;
    boot.build_address = true;
    endpoint_resolver_boot(*telemetry->telemetry(), boot);
  }
  return std::make_shared<ActiveEnvironment>(std::move(record), std::move(telemetry));
}

ActiveEnvironment::ActiveEnvironment(SharedEnvironmentRecord record,
                                     std::shared_ptr<NetworkTrustTelemetry> telemetry)
    : sender_(std::move(record)), telemetry_(std::move(telemetry)) {}

SharedEnvironmentRecord ActiveEnvironment::current() const { return *sender_.borrow(); }

std::string ActiveEnvironment::api_origin() const {
  const SharedEnvironmentRecord record = current();
  return record ? record->api_origin : std::string();
}

EnvironmentWatch ActiveEnvironment::watch() const {
  auto receiver = sender_.subscribe();
  auto noted = receiver.get_and_update();
  return EnvironmentWatch{std::move(receiver), std::move(noted)};
}

std::uint64_t ActiveEnvironment::generation() const { return generation_.load(); }

std::optional<EnvironmentWatch> ActiveEnvironment::admit(std::string_view url) const {
  // The watch is taken first and the answer read from the record it noted, so
  // the admission and the record a change is measured against are one.
  EnvironmentWatch noting = watch();
  if (!noting.noted || !admit_url(noting.noted->endpoints, url)) return std::nullopt;
  return noting;
}

std::optional<EnvironmentWatch> ActiveEnvironment::admit_server_url(ServerField field,
                                                                    std::string_view url) const {
  EnvironmentWatch noting = watch();
  if (!noting.noted) return std::nullopt;
  if (!client_protocol::admit_server_url(noting.noted->endpoints, url, field, telemetry_.get())) {
    return std::nullopt;
  }
  return noting;
}

std::optional<AdmittedUrl> ActiveEnvironment::url_for(ServerField field,
                                                      std::string_view url) const {
  const SharedEnvironmentRecord record = current();
  if (!record) return std::nullopt;
  return client_protocol::admit_server_url(record->endpoints, url, field, telemetry_.get());
}

SharedPins ActiveEnvironment::pins_for_host(std::string_view host) const {
  const SharedEnvironmentRecord record = current();
  if (!record) return nullptr;
  return client_protocol::pins_for_host(record->endpoints, host);
}

void ActiveEnvironment::force_refresh(std::uint8_t cause) const {
  if (telemetry_ && telemetry_->telemetry()) endpoint_resolver_forced_refresh(*telemetry_->telemetry(), cause);
  std::function<void()> request;
  {
    std::lock_guard lock(refresh_mutex_);
    request = refresh_request_;
  }
  // Called outside the lock: the holder may take its own.
  if (request) request();
}

void ActiveEnvironment::set_refresh_request(std::function<void()> request) {
  std::lock_guard lock(refresh_mutex_);
  refresh_request_ = std::move(request);
}

void ActiveEnvironment::publish(SharedEnvironmentRecord record) {
  const bool replaced = sender_.send_if_modified([&](SharedEnvironmentRecord& in_force) {
    if (in_force == record) return false;
    in_force = std::move(record);
    return true;
  });
  if (replaced) generation_.fetch_add(1);
}

Async<void> ActiveEnvironment::changed(EnvironmentWatch watch) {
  for (;;) {
    if (*watch.receiver.borrow_and_update() != watch.noted) co_return;
    const bool more = co_await watch.receiver.changed();
    if (!more) break;
  }
  // The publisher is gone: nothing can change any more.
  co_await runtime::pending();
}

std::function<SharedPins(std::string_view host)> pins_source(
    std::shared_ptr<ActiveEnvironment> environment) {
  return [environment = std::move(environment)](std::string_view host) -> SharedPins {
    return environment->pins_for_host(host);
  };
}

}  // namespace tavrin::client_protocol
