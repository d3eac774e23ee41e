#include "core/interpreter/src/runtime/kernel/kernel.h"

#include <chrono>

#include "core/base/panic.h"
#include "core/interpreter/src/compile/loaded_definition.h"
#include "core/interpreter/src/runtime/kernel/overload.h"

namespace tavrin::interpreter::kernel {

Kernel::Kernel(KernelSetup setup)
    : clock_(std::move(setup.clock)),
      timers_(std::move(setup.timers)),
      host_requests_(std::move(setup.host_requests)),
      owner_thread_(std::this_thread::get_id()),
      running_(std::make_unique<Running>(std::move(setup.ports), std::move(setup.definition), setup.start_mode)) {}

std::shared_ptr<Kernel> Kernel::create(KernelSetup setup) { return std::make_shared<Kernel>(std::move(setup)); }

std::uint8_t Kernel::take_input(bool closing, KernelInput input) {
  if (std::this_thread::get_id() != owner_thread_) base::panic(kThreadRule);
  runtime::BreakingMutex::Guard guard(state_mutex_);
  if (!running_) return 255;
  if (running_->refuses_input(input)) return 2;
  const InputContext context{clock_ ? clock_->read() : ClockReading{}, this};
  InputEffects effects;
  const std::uint8_t result = running_->apply_input(std::move(input), context, effects);
  auto outputs = running_->build_outputs(context, std::move(effects), closing);
  queue_.push_all(std::move(outputs));
  if (closing) running_.reset();
  guard.unlock();
  queue_.drain([this](KernelOutput item) { carry_out(std::move(item)); });
  return result;
}

bool Kernel::is_closed() const {
  runtime::BreakingMutex::Guard guard(state_mutex_);
  return !running_;
}

bool Kernel::open_window(std::uint64_t window, WindowRecord record, std::shared_ptr<RenderSink> sink) {
  return take_input(false, KernelInput{in::OpenWindow{window, std::move(record), std::move(sink)}}) == 1;
}
bool Kernel::close_window(std::uint64_t window) { return take_input(false, KernelInput{in::CloseWindow{window}}) == 1; }
std::uint8_t Kernel::set_window_visible(std::uint64_t window, bool visible) {
  return take_input(false, KernelInput{in::SetWindowVisible{window, static_cast<std::uint8_t>(visible ? 1 : 0)}});
}
std::uint8_t Kernel::set_app_activity(std::uint8_t activity) {
  return take_input(false, KernelInput{in::SetAppActivity{activity}});
}
std::uint8_t Kernel::set_window_metrics(std::uint64_t window, const WindowMetrics& metrics) {
  return take_input(false, KernelInput{in::SetWindowMetrics{window, metrics}});
}
std::uint8_t Kernel::set_pane_width(std::uint64_t window, std::uint64_t pane, double width) {
  return take_input(false, KernelInput{in::SetPaneWidth{window, pane, width}});
}
std::uint8_t Kernel::finish_action(std::uint64_t action, ActionOutcome outcome) {
  return take_input(false, KernelInput{in::FinishAction{action, std::move(outcome)}});
}
std::uint8_t Kernel::set_text_scale(double scale) { return take_input(false, KernelInput{in::SetTextScale{scale}}); }
std::uint8_t Kernel::set_reduced_motion(std::uint32_t flag) {
  return take_input(false, KernelInput{in::SetReducedMotion{flag}});
}
std::uint8_t Kernel::register_source(std::string name, std::shared_ptr<const json::JsonValue> source) {
  return take_input(false, KernelInput{in::RegisterSource{std::move(name), std::move(source)}});
}
std::uint8_t Kernel::shut_down() { return take_input(true, KernelInput{in::Close{}}); }

KernelAccountScope Kernel::account_opened(const std::weak_ptr<Kernel>& kernel, Boxed account) {
  if (auto live = kernel.lock()) {
    live->take_input(false, KernelInput{in::AccountScopeOpened{std::move(account)}});
  }
  return KernelAccountScope{kernel, kernel};
}

void Kernel::listen_delivery_moments(std::shared_ptr<DeliveryMomentListener> listener) {
  delivery_moments_.write(std::move(listener));
}
void Kernel::listen_screen_arrivals(std::shared_ptr<ScreenArrivalListener> listener) {
  screen_arrivals_.write(std::move(listener));
}
void Kernel::listen_presentation_dismissals(std::shared_ptr<DismissalListener> listener) {
  presentation_dismissals_.write(std::move(listener));
}
void Kernel::listen_panel_places(std::shared_ptr<PanelPlaceListener> listener) {
  unheld_panel_places_.write(std::move(listener));
}
void Kernel::listen_records(std::shared_ptr<RecordsListener> listener) { records_.write(std::move(listener)); }

namespace {

// The program when it runs with a loaded definition.
const Running* defined(const Running* running) { return running && running->definition ? running : nullptr; }

template <class Keep>
std::vector<std::uint64_t> window_list(const Running* running, Keep keep) {
  std::vector<std::uint64_t> ids;
  if (!defined(running)) return ids;
  for (const auto& [id, window] : running->windows) {
    if (keep(window)) ids.push_back(id);
  }
  return ids;
}

}  // namespace

std::vector<std::uint64_t> Kernel::window_ids() const {
  return read([](const Running* running) { return window_list(running, [](const WindowState&) { return true; }); });
}

std::vector<std::uint64_t> Kernel::visible_window_ids() const {
  return read([](const Running* running) {
    return window_list(running, [](const WindowState& window) { return window.visible; });
  });
}

std::vector<std::uint64_t> Kernel::shell_window_ids() const {
  return read([](const Running* running) {
    return window_list(running, [](const WindowState& window) { return window.record.kind <= 1; });
  });
}

std::vector<std::uint64_t> Kernel::flagged_window_ids() const {
  return read([](const Running* running) {
    return window_list(running, [](const WindowState& window) { return window.flag; });
  });
}

std::uint8_t Kernel::app_activity() const {
  return read([](const Running* running) -> std::uint8_t { return defined(running) ? running->app_activity : 2; });
}

bool Kernel::window_command_available(std::uint64_t window, std::uint32_t command, std::uint32_t argument) const {
  return read([&](const Running* running) {
    if (!defined(running)) return false;
    const auto route = running->parse_window_command(window, command, argument);
    return !std::holds_alternative<WindowCommandRoute::Nothing>(route.value);
  });
}

bool Kernel::has_component(std::string_view name) const {
  return read([&](const Running* running) {
    if (!defined(running)) return false;
    const auto& compiled = running->definition->compiled;
    return compiled && compiled->source && compiled->source->screen_document(name) != nullptr;
  });
}

std::optional<std::vector<std::pair<std::string, std::optional<std::string>>>> Kernel::flow_steps(
    std::string_view) const {
  return std::nullopt;
}

std::optional<bool> Kernel::delivery_moment_flag() const {
  return read([](const Running* running) -> std::optional<bool> {
    if (!defined(running)) return std::nullopt;
    return running->windows.empty() || running->app_activity != 0;
  });
}

std::optional<json::JsonValue> Kernel::instance_local(std::uint64_t instance, std::string_view name) const {
  return read([&](const Running* running) -> std::optional<json::JsonValue> {
    if (!running) return std::nullopt;
    const auto found = running->instances.find(instance);
    if (found == running->instances.end()) return std::nullopt;
    const auto local = found->second.locals.find(std::string(name));
    if (local == found->second.locals.end()) return std::nullopt;
    return local->second;
  });
}

std::optional<InstanceSlot> Kernel::instance_slot(std::uint64_t instance) const {
  return read([&](const Running* running) -> std::optional<InstanceSlot> {
    if (!defined(running)) return std::nullopt;
    for (const auto& [id, window] : running->windows) {
      const auto slot = window.slot_kinds.find(instance);
      if (slot == window.slot_kinds.end()) continue;
      return InstanceSlot{id, instance, slot->second, window.nodes.contains(instance)};
    }
    return std::nullopt;
  });
}

clock_text::ClockText Kernel::time_text(std::uint64_t instance, const clock_text::ClockFormat& format) const {
  struct Noted {
    ClockReading moment;
    std::uint8_t language = 0;
    bool may_tick = false;
  };
  // The clock is read under the lock; the formatter runs after it.
  const auto noted = read([&](const Running* running) -> std::optional<Noted> {
    if (!running) return std::nullopt;
    const auto found = running->instances.find(instance);
    if (found == running->instances.end()) return std::nullopt;
    // TODO: a program set up with its fixed settings record never ticks.
    const auto sight = found->second.sight;
    return Noted{clock_ ? clock_->read() : ClockReading{}, found->second.language, sight == 5 || sight == 6};
  });
  if (!noted) return {};
  auto text = clock_text::format(format, noted->moment.epoch_ms, noted->language);
  if (!noted->may_tick) text.next_change.reset();
  return text;
}

std::optional<std::uint64_t> Kernel::call_window() const {
  return read([](const Running* running) -> std::optional<std::uint64_t> {
    if (!defined(running)) return std::nullopt;
    for (const auto& [id, window] : running->windows) {
      if (window.call_phase != 0) return id;
    }
    return std::nullopt;
  });
}

template <class Body>
std::uint8_t Kernel::direct(std::uint8_t closed, Body&& body) {
  if (std::this_thread::get_id() != owner_thread_) base::panic(kThreadRule);
  runtime::BreakingMutex::Guard guard(state_mutex_);
  if (!running_) return closed;
  const InputContext context{clock_ ? clock_->read() : ClockReading{}, this};
  InputEffects effects;
  const std::uint8_t answer = body(*running_, context, effects);
  queue_.push_all(running_->build_outputs(context, std::move(effects), false));
  guard.unlock();
  queue_.drain([this](KernelOutput item) { carry_out(std::move(item)); });
  return answer;
}

std::uint8_t Kernel::run_direct(std::uint8_t closed, const DirectBody& body) {
  return direct(closed, body);
}

std::uint8_t Kernel::end_call_screen() {
  return direct(13, [](Running& running, const InputContext& context, InputEffects& effects) -> std::uint8_t {
    std::optional<std::uint64_t> window;
    for (const auto& [id, state] : running.windows) {
      if (state.call_phase != 0) {
        window = id;
        break;
      }
    }
    if (!window) return 15;
    auto step = running.plan_shell_step(*window, ShellEvent{40});
    if (!step) return 15;
    const std::uint8_t outcome = step->outcome;
    PassBudget budget;
    running.apply_shell_step(*window, std::move(*step), context, effects, budget);
    if (outcome == 9) return 14;
    if (outcome == 10) return 15;
    return outcome;
  });
}

std::uint8_t Kernel::deliver_definition(DeliveredDefinition delivered) {
  return take_input(false, KernelInput{in::DefinitionDelivered{std::move(delivered)}});
}

std::optional<double> Kernel::pane_width(std::uint64_t window) const {
  return read([&](const Running* running) -> std::optional<double> {
    if (!defined(running)) return std::nullopt;
    auto it = running->windows.find(window);
    return it == running->windows.end() ? std::nullopt : it->second.pane_width;
  });
}

void Kernel::send_render(out::InstanceRender& render) {
  std::shared_ptr<RenderSink> sink = std::move(render.sink);
  if (render.factory) {
    {
      std::lock_guard lock(sinks_mutex_);
      if (auto it = sinks_.find(render.key); it != sinks_.end()) sink = it->second;
    }
    if (!sink) {
      sink = render.factory->open(render.key);
      std::lock_guard lock(sinks_mutex_);
      sinks_.insert_or_assign(render.key, sink);
    }
    render.factory.reset();
  }
  if (!sink) return;
  auto* records = records_.get();
  if (!records) {
    sink->send(render.bytes);
    return;
  }
  const auto start = std::chrono::steady_clock::now();
  sink->send(render.bytes);
  render.record.send_nanoseconds = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count());
  records->rendered(render.record);
}

void Kernel::carry_out(KernelOutput item) {
  std::visit(Overload{
                 [](out::WindowChange& change) {
                   if (change.sink) change.sink->send(change.bytes);
                 },
                 [this](out::InstanceRender& render) { send_render(render); },
                 [this](out::SinkDeparture& departure) {
                   std::shared_ptr<RenderSink> dropped;
                   {
                     std::lock_guard lock(sinks_mutex_);
                     if (auto it = sinks_.find(departure.key); it != sinks_.end()) {
                       dropped = std::move(it->second);
                       sinks_.erase(it);
                     }
                   }
                   dropped.reset();
                   if (departure.callback) departure.callback->sink_left(departure.key);
                 },
                 [](out::InstanceDeparture& departure) {
                   if (departure.callback) departure.callback->instance_left(departure.instance);
                 },
                 [this](out::InstanceEventOut& event) {
                   if (!event.place) return;
                   const bool unprovided = event.place->deliver_event(event.instance, event.flag, event.event);
                   if (unprovided && event.event.action) {
                     finish_action(*event.event.action, ActionOutcome{ActionOutcome::Failed{"unprovided"}});
                   }
                 },
                 [this](out::TimerArm& arm) {
                   if (!timers_) return;
                   timers_->schedule(runtime::TimerDelay{arm.seconds, arm.nanoseconds},
                                     [kernel = weak_from_this(), timer = arm.timer] {
                                       if (auto live = kernel.lock()) {
                                         live->take_input(false, KernelInput{in::TimerFired{timer}});
                                       }
                                     });
                 },
                 [](out::Pictures& pictures) {
                   if (pictures.callback) pictures.callback->pictures_changed(pictures.pictures);
                 },
                 [](out::WindowInput& input) {
                   if (input.callback) input.callback->window_input_changed(input.change);
                 },
                 [this](out::Arrival& arrival) {
                   if (auto* listener = screen_arrivals_.get()) listener->arrived(arrival.arrival);
                 },
                 [this](out::Dismissal& dismissal) {
                   if (auto* listener = presentation_dismissals_.get()) listener->dismissed(dismissal.dismissal);
                 },
                 [this](out::UnheldPlaces& places) {
                   if (auto* listener = unheld_panel_places_.get()) listener->unheld(places.places);
                 },
                 [](out::Announcement& announcement) {
                   if (announcement.callback) announcement.callback->announce(announcement.payload);
                 },
                 [](out::Fault& fault) {
                   if (fault.callback) fault.callback->fault(fault.fault);
                 },
                 [this](out::Delivery& delivery) {
                   auto* listener = delivery_moments_.get();
                   if (!listener) return;
                   const auto code = delivery.signal.code;
                   if (code <= 1) {
                     listener->state(code == 1, delivery.signal.flag);
                     return;
                   }
                   listener->signal(code);
                   if (code == 6) take_input(false, KernelInput{in::StartScopeSources{}});
                 },
                 [](out::DeliveryCallback& callback) {
                   if (callback.callback) callback.callback->delivery_moment();
                 },
                 [this](out::HostRequest& request) {
                   if (host_requests_) host_requests_->handle(request.sub_kind, request.request);
                 },
                 [this](out::AccountScope& scope) {
                   auto* listener = delivery_moments_.get();
                   if (!listener) return;
                   switch (scope.event.kind) {
                     case AccountScopeEvent::Kind::opened:
                       listener->account_opened(scope.event.record);
                       break;
                     case AccountScopeEvent::Kind::admitted:
                       listener->account_admitted();
                       break;
                     case AccountScopeEvent::Kind::released:
                       listener->account_released();
                       break;
                   }
                 },
             },
             item.value);
}

}  // namespace tavrin::interpreter::kernel
