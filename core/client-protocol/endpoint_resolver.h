#pragma once

// The running endpoint resolver: the resolver's document state behind a
// lock, its inputs handed in from any thread and applied in order by the
// resolver's task, and its effects queued, in order, on the effect channel
// that the resolver's owner drains (it fetches, loads and persists the
// envelopes and feeds the outcomes back as inputs). When the document in
// force changes, the record of the build's environment entry is published to
// the active environment, so every client moves over to it.
//
// Any thread: `submit` and the readers. The task runs on the core's runtime
// and ends once every handle of the resolver is gone.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/client-protocol/environment_intake.h"
#include "core/runtime/async.h"
#include "core/runtime/channel.h"

namespace tavrin::client_protocol {
class ActiveEnvironment;
class Telemetry;
}  // namespace tavrin::client_protocol

namespace tavrin::client_protocol::environment_intake {

// Where the resolver publishes the document in force: the active environment
// and the index of the build's entry (0 prod, 1 dev, 2 alpha).
struct ResolverTarget {
  std::shared_ptr<ActiveEnvironment> environment;
  int entry = 0;
};

class EndpointResolver {
 public:
  struct Started {
    std::shared_ptr<EndpointResolver> resolver;
    // Applies the inputs; spawn it on the core's runtime.
    runtime::Async<void> task;
    runtime::UnboundedReceiver<ResolverEffect> effects;
  };

  // Records "endpoint_resolver_state" {kind "boot"} for the starting state
  // (when `telemetry` is given), queues `first` on the effect channel and
  // publishes the starting document to the target when one is given.
  [[nodiscard]] static Started start(EndpointResolverState state, std::vector<ResolverEffect> first,
                                     std::shared_ptr<Telemetry> telemetry, ResolverTarget target = {});

  // Hands one input to the task; dropped once the task has ended.
  void submit(ResolverInput input) const;

  // The document in force and the generation of the held document.
  [[nodiscard]] SharedEndpoints current() const;
  [[nodiscard]] std::uint64_t generation() const;

  struct Shared;
  EndpointResolver(std::shared_ptr<Shared> shared, runtime::UnboundedSender<ResolverInput> inputs)
      : shared_(std::move(shared)), inputs_(std::move(inputs)) {}

 private:
  std::shared_ptr<Shared> shared_;
  runtime::UnboundedSender<ResolverInput> inputs_;
};

}  // namespace tavrin::client_protocol::environment_intake
