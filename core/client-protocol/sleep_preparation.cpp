#include "core/client-protocol/sleep_preparation.h"

#include "core/client-protocol/deadline_stop.h"
#include "core/runtime/oneshot.h"
#include "core/runtime/runtime.h"

namespace tavrin::client_protocol::client_runtime {

namespace {

runtime::Async<void> receive_into(runtime::OneshotReceiver<std::uint8_t> receiver, std::optional<std::uint8_t>* out) {
  *out = co_await receiver.recv();
}

}  // namespace

runtime::Async<SleepOutcome> prepare_for_sleep(std::shared_ptr<RuntimeShared> shared, SleepPorts ports) {
  auto clock = runtime::RuntimeHandle::current().clock();
  const auto deadline = clock->deadline_after(
      std::chrono::duration_cast<runtime::Clock::duration>(std::chrono::duration<double>(kSleepPreparationLimit)));
  if (ports.hang_up) ports.hang_up();
  if (ports.uploader) (void)ports.uploader->send(telemetry_uploader::command::Flush{});
  shared->apply_host_fact(host_fact::Sleep{});

  SleepOutcome outcome;
  outcome.call_settled = !ports.call_settled || co_await within(clock, deadline, ports.call_settled());
  if (ports.uploader) {
    auto [acknowledgement, acknowledged] = runtime::oneshot<std::uint8_t>();
    if (ports.uploader->send(telemetry_uploader::command::Flush{std::move(acknowledgement)})) {
      // When the deadline passes first, the receiver goes with the aborted wait.
      std::optional<std::uint8_t> flushed;
      if (co_await within(clock, deadline, receive_into(std::move(acknowledged), &flushed))) {
        outcome.flushed = flushed;
      }
    }
  }
  co_return outcome;
}

}  // namespace tavrin::client_protocol::client_runtime
