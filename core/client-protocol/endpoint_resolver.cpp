#include "core/client-protocol/endpoint_resolver.h"

#include <mutex>

#include "core/client-protocol/active_environment.h"
#include "core/client-protocol/trust_telemetry.h"

namespace tavrin::client_protocol::environment_intake {

struct EndpointResolver::Shared {
  explicit Shared(EndpointResolverState state) : state(std::move(state)) {}
  mutable std::mutex mutex;
  EndpointResolverState state;  // guarded by mutex
  ResolverTarget target;
  std::optional<runtime::UnboundedSender<ResolverEffect>> effects;

  // Publishes the entry of the document in force.
  void publish(const SharedEndpoints& endpoints) const {
    if (!target.environment || !endpoints) return;
    target.environment->publish(std::make_shared<const EnvironmentRecord>(
        EnvironmentRecord::of(endpoints->environment(target.entry))));
  }
};

namespace {

runtime::Async<void> run_resolver(std::shared_ptr<EndpointResolver::Shared> shared,
                                  runtime::UnboundedReceiver<ResolverInput> inputs) {
  while (auto input = co_await inputs.recv()) {
    std::vector<ResolverEffect> effects;
    SharedEndpoints changed;
    {
      std::lock_guard lock(shared->mutex);
      const std::uint64_t generation = shared->state.generation();
      effects = shared->state.apply(*input);
      if (shared->state.generation() != generation) changed = shared->state.current();
    }
    // A held document cleared by a refused stored one leaves the compiled-in
    // document in force: that is a change too.
    if (changed) shared->publish(changed);
    for (auto& effect : effects) (void)shared->effects->send(std::move(effect));
  }
}

}  // namespace

EndpointResolver::Started EndpointResolver::start(EndpointResolverState state, std::vector<ResolverEffect> first,
                                                  std::shared_ptr<Telemetry> telemetry, ResolverTarget target) {
  if (telemetry) {
    const SharedEndpoints& current = state.current();
    endpoint_resolver_boot(*telemetry, EndpointResolverBoot{.build_address = false,
                                                            .stored = state.held() != nullptr,
                                                            .serial = current ? current->serial : 0});
  }
  auto shared = std::make_shared<Shared>(std::move(state));
  shared->target = std::move(target);
  auto [effect_sender, effect_receiver] = runtime::unbounded_channel<ResolverEffect>();
  for (auto& effect : first) (void)effect_sender.send(std::move(effect));
  shared->effects.emplace(std::move(effect_sender));
  shared->publish(shared->state.current());
  auto [input_sender, input_receiver] = runtime::unbounded_channel<ResolverInput>();
  auto resolver = std::make_shared<EndpointResolver>(shared, std::move(input_sender));
  return Started{std::move(resolver), run_resolver(shared, std::move(input_receiver)), std::move(effect_receiver)};
}

void EndpointResolver::submit(ResolverInput input) const { (void)inputs_.send(std::move(input)); }

SharedEndpoints EndpointResolver::current() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->state.current();
}

std::uint64_t EndpointResolver::generation() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->state.generation();
}

}  // namespace tavrin::client_protocol::environment_intake
