// The render end of the settle pass: each mounted instance's render step
// yields its whole tree or transaction, which goes out as one render-wire
// message to the instance's sink.

#include <chrono>

#include "core/interpreter/src/render/wire/render_wire.h"
#include "core/interpreter/src/runtime/kernel/running.h"

namespace tavrin::interpreter::kernel {

void Running::render_instances(InputEffects& effects) {
  // The map walks in ascending id, so a turn's messages are fixed by its state.
  for (auto& [id, instance] : instances) {
    const auto start = std::chrono::steady_clock::now();
    auto message = ports.render_instance(*this, id, instance);
    instance.rerender = false;
    if (!message) continue;
    out::InstanceRender render;
    render.key = id;
    render.factory = ports.instance_sinks;
    render.record.label = instance.screen;
    if (const auto* tree = std::get_if<render::wire::WholeTree>(&message->value)) {
      render.bytes = ::tavrin::render::wire::cbor::whole_tree_message(*tree);
    } else {
      render.bytes =
          ::tavrin::render::wire::cbor::transaction_message(std::get<render::wire::Transaction>(message->value));
      render.record.transaction = true;
    }
    render.record.build_nanoseconds = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count());
    effects.render_outputs.push_back(KernelOutput{std::move(render)});
  }
}

}  // namespace tavrin::interpreter::kernel
