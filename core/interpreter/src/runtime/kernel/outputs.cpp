// Output building after an input: the effects of one input become its
// ordered list of outputs, within the 32 passes it may spend settling.

#include <algorithm>

#include "core/interpreter/src/runtime/kernel/running.h"

namespace tavrin::interpreter::kernel {

namespace {

void emit_window_changes(std::vector<PendingWindowChange>& changes, std::vector<KernelOutput>& result) {
  for (auto& change : changes) {
    result.push_back(KernelOutput{out::WindowChange{std::move(change.sink), std::move(change.bytes)}});
  }
  changes.clear();
}

template <class T>
void append(std::vector<T>& into, std::vector<T>& from) {
  std::move(from.begin(), from.end(), std::back_inserter(into));
  from.clear();
}

}  // namespace

std::vector<KernelOutput> InputEffects::take_outputs() {
  std::vector<KernelOutput> result;
  emit_window_changes(window_changes_before, result);
  append(result, render_outputs);
  append(result, departures);
  emit_window_changes(window_changes_after, result);
  append(result, outputs);
  return result;
}

std::vector<KernelOutput> Running::build_outputs(const InputContext& context, InputEffects effects, bool closing) {
  PassBudget budget;
  ports.build_messages(*this, context, effects, budget);
  std::vector<KernelOutput> result = effects.take_outputs();

  // The 'shown' cycles, on the same budget as the settle pass.
  std::vector<ShownNotice> delivered;
  for (;;) {
    auto touched = std::move(effects.touched_instances);
    effects.touched_instances.clear();
    auto notices = ports.shown_notices(*this, touched, delivered);
    if (notices.empty() || budget.fault) break;
    if (budget.passes == 0) {
      std::set<std::uint64_t> noticed;
      for (const auto& notice : notices) noticed.insert(notice.instance);
      KernelFault fault{0, {}, {}, {}};
      for (const auto& note : effects.mount_notes) {
        if (!noticed.contains(note.instance)) continue;
        const bool seen = std::any_of(fault.notes.begin(), fault.notes.end(), [&](const auto& kept) {
          return kept.first == note.kind && (note.kind == 3 || kept.second == note.text);
        });
        if (!seen) fault.notes.emplace_back(note.kind, note.kind == 3 ? std::nullopt : note.text);
      }
      budget.fault = std::move(fault);
      break;
    }
    --budget.passes;
    for (const auto& notice : notices) {
      if (!instances.contains(notice.instance)) continue;
      auto changes = ports.deliver_event(*this, notice.instance, InstanceEvent{"shown", {}, notice.value, {}});
      push_instance_changes(effects, notice.instance, std::move(changes));
    }
    delivered.insert(delivered.end(), notices.begin(), notices.end());
    ports.build_messages(*this, context, effects, budget);
    auto more = effects.take_outputs();
    append(result, more);
  }

  // The seen-marks tick: at most one pending.
  if (auto tick = ports.seen_tick(*this, context.moment)) {
    const bool pending = std::any_of(timers.begin(), timers.end(), [](const auto& entry) {
      return std::holds_alternative<timer::SeenTick>(entry.second.value);
    });
    if (!pending) next_sequence(tick->first, tick->second, TimerEntry{timer::SeenTick{}}, effects);
  }
  append(result, effects.outputs);

  // Pictures held by the mounted instances, sorted and without repeats.
  if (effects.pictures_changed) {
    std::vector<std::pair<Boxed, std::uint32_t>> held;
    for (const auto& [id, instance] : instances)
      held.insert(held.end(), instance.pictures.begin(), instance.pictures.end());
    std::stable_sort(held.begin(), held.end(), [](const auto& a, const auto& b) {
      return std::pair(a.first.get(), a.second) < std::pair(b.first.get(), b.second);
    });
    held.erase(std::unique(held.begin(), held.end()), held.end());
    if (held != pictures) {
      pictures = held;
      std::shared_ptr<ProgramCallbacks> callback = definition ? definition->callbacks : nullptr;
      result.push_back(KernelOutput{out::Pictures{std::move(callback), std::move(held)}});
    }
  }

  // Window input records, reported where they changed.
  if (!closing && definition) {
    std::map<std::uint64_t, json::JsonValue> records;
    for (const auto& [id, window] : windows) {
      if (window.input_record) records.emplace(id, *window.input_record);
    }
    std::set<std::uint64_t> ids;
    for (const auto& [id, record] : records) ids.insert(id);
    for (const auto& [id, record] : window_input_records) ids.insert(id);
    for (auto id : ids) {
      auto kept = window_input_records.find(id);
      auto now = records.find(id);
      const bool same = kept != window_input_records.end() && now != records.end() && kept->second == now->second;
      const bool both_absent = kept == window_input_records.end() && now == records.end();
      if (same || both_absent) continue;
      WindowInputChange change{id, now == records.end() ? std::nullopt : std::optional(now->second)};
      result.push_back(KernelOutput{out::WindowInput{definition->callbacks, std::move(change)}});
    }
    window_input_records = std::move(records);
  }

  append(result, effects.window_outputs);
  append(result, effects.binding_outputs);

  // Protected panel places that no mounted instance holds.
  if (!closing) {
    std::set<std::string> held;
    for (const auto& [id, instance] : instances)
      held.insert(instance.held_panel_places.begin(), instance.held_panel_places.end());
    std::set<std::string> unheld;
    for (const auto& [name, place] : panel_places) {
      if (!held.contains(name)) unheld.insert(name);
    }
    if (unheld != unheld_panel_places) {
      unheld_panel_places = unheld;
      result.push_back(KernelOutput{out::UnheldPlaces{std::move(unheld)}});
    }
  }

  auto root_outputs = std::move(effects.root_outputs);
  if (effects.headline) result.push_back(std::move(*effects.headline));
  if (definition) {
    for (auto& fault : effects.faults)
      result.push_back(KernelOutput{out::Fault{definition->callbacks, std::move(fault)}});
    if (budget.fault) result.push_back(KernelOutput{out::Fault{definition->callbacks, std::move(*budget.fault)}});
  }
  append(result, root_outputs);
  if (definition) {
    for (const auto& signal : ports.delivery_moments(*this)) {
      result.push_back(KernelOutput{out::Delivery{signal}});
      if (signal.code == 6 && definition->has_delivery_callback) {
        result.push_back(KernelOutput{out::DeliveryCallback{definition->callbacks}});
      }
    }
  }
  return result;
}

}  // namespace tavrin::interpreter::kernel
