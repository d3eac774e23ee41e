#include "core/client-protocol/active_environment.h"

#include <utility>

#include "core/runtime/runtime.h"

namespace tavrin::client_protocol {

std::shared_ptr<ActiveEnvironment> ActiveEnvironment::fixed(SharedEnvironmentRecord record) {
  // TODO: record the "boot" event of the network-trust telemetry with mode
  // "build_address" once that telemetry is wired to the active environment.
  return std::make_shared<ActiveEnvironment>(std::move(record));
}

ActiveEnvironment::ActiveEnvironment(SharedEnvironmentRecord record) : sender_(std::move(record)) {}

SharedEnvironmentRecord ActiveEnvironment::current() const { return *sender_.borrow(); }

EnvironmentWatch ActiveEnvironment::watch() const {
  auto receiver = sender_.subscribe();
  auto noted = receiver.get_and_update();
  return EnvironmentWatch{std::move(receiver), std::move(noted)};
}

std::uint64_t ActiveEnvironment::generation() const { return generation_.load(); }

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

}  // namespace tavrin::client_protocol
