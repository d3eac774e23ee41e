#include "core/app-binding/app_core/interpreter_kernel.h"

#include <chrono>

#include "core/app-binding/ui_thread_jobs.h"
#include "core/interpreter/src/action/executor/kernel_actions.h"

namespace tavrin::app_core {

namespace ik = interpreter::kernel;

namespace {

class SystemKernelClock final : public ik::KernelClock {
 public:
  ik::ClockReading read() const override {
    using namespace std::chrono;
    const auto epoch = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    const auto mono = steady_clock::now().time_since_epoch();
    const auto seconds = duration_cast<std::chrono::seconds>(mono);
    return ik::ClockReading{static_cast<std::int64_t>(epoch), static_cast<std::uint64_t>(seconds.count()),
                            static_cast<std::uint64_t>(duration_cast<nanoseconds>(mono - seconds).count())};
  }
};

// Due timer callbacks run on the UI thread, the kernel's own.
class DrawingThreadTimerSink final : public interpreter::runtime::TimerSink {
 public:
  explicit DrawingThreadTimerSink(std::shared_ptr<app_binding::DrawingThreadPort> port) : port_(std::move(port)) {}
  void fire(interpreter::runtime::TimerCallback callback) override {
    if (!port_) return;
    port_->post(app_binding::UiThreadJobSlot::filled(app_binding::UiThreadJob(std::move(callback))));
  }

 private:
  std::shared_ptr<app_binding::DrawingThreadPort> port_;
};

// A window's render-wire messages go to its output.
class WindowRenderSink final : public ik::RenderSink {
 public:
  explicit WindowRenderSink(std::shared_ptr<WindowOutput> output) : output_(std::move(output)) {}
  void send(const std::vector<std::uint8_t>& bytes) override {
    if (output_) output_->send_render(bytes);
  }

 private:
  std::shared_ptr<WindowOutput> output_;
};

ik::WindowMetrics metrics_of(const KernelWindowMetrics& metrics) {
  return ik::WindowMetrics{metrics.width, metrics.height, metrics.third, metrics.buttons};
}

}  // namespace

std::shared_ptr<InterpreterKernel> InterpreterKernel::start(InterpreterKernelParts parts) {
  std::shared_ptr<InterpreterKernel> kernel(new InterpreterKernel);
  kernel->timer_ending_ = std::make_shared<ThreadEnding>(std::string(interpreter::runtime::kTimerThreadName));
  auto timers = interpreter::runtime::Timers::start(
      std::make_shared<DrawingThreadTimerSink>(std::move(parts.drawing_thread)),
      parts.timer_clock ? std::move(parts.timer_clock) : interpreter::runtime::steady_monotonic_clock(),
      [ending = kernel->timer_ending_] { ending->mark_ended(); });
  if (!timers) return nullptr;
  kernel->timers_ = std::move(*timers);
  ik::KernelSetup setup;
  setup.clock = parts.kernel_clock ? std::move(parts.kernel_clock) : std::make_shared<SystemKernelClock>();
  setup.timers = kernel->timers_;
  setup.ports = std::move(parts.ports);
  // Action chains of mounted screens run through the action executor unless
  // the caller brought its own chain ports.
  if (!setup.ports.run_chain && !setup.ports.finish_chain && !setup.ports.cue_chain) {
    interpreter::action::KernelActions::install(setup.ports, std::make_shared<interpreter::action::KernelActions>());
  }
  setup.definition = std::move(parts.definition);
  kernel->kernel_ = ik::Kernel::create(std::move(setup));
  return kernel;
}

InterpreterKernel::~InterpreterKernel() {
  if (timers_) timers_->stop();
}

bool InterpreterKernel::is_closed() const { return kernel_->is_closed(); }

std::uint8_t InterpreterKernel::window_state_byte() const { return kernel_->app_activity(); }

std::vector<std::uint64_t> InterpreterKernel::window_ids() const { return kernel_->window_ids(); }

// The app core's window sample counts the windows the kernel holds visible.
std::vector<std::uint64_t> InterpreterKernel::flagged_window_ids() const { return kernel_->visible_window_ids(); }

std::vector<std::uint64_t> InterpreterKernel::shell_window_ids() const { return kernel_->shell_window_ids(); }

bool InterpreterKernel::deliver_definition(std::shared_ptr<const interpreter::compile::LoadedDefinition> definition) {
  return kernel_->deliver_definition(ik::DeliveredDefinition{std::move(definition), nullptr}) == 1;
}

bool InterpreterKernel::open_window(std::uint64_t window, const KernelWindowMetrics& metrics,
                                    std::shared_ptr<WindowOutput> output) {
  return kernel_->open_window(window, ik::WindowRecord{metrics_of(metrics), 0},
                              std::make_shared<WindowRenderSink>(std::move(output)));
}

void InterpreterKernel::close_window(std::uint64_t window) { (void)kernel_->close_window(window); }

void InterpreterKernel::set_window_metrics(std::uint64_t window, const KernelWindowMetrics& metrics) {
  (void)kernel_->set_window_metrics(window, metrics_of(metrics));
}

void InterpreterKernel::set_window_visible(std::uint64_t window, bool visible) {
  (void)kernel_->set_window_visible(window, visible);
}

void InterpreterKernel::set_app_activity(std::uint8_t activity) { (void)kernel_->set_app_activity(activity); }

void InterpreterKernel::set_text_scale(double scale) { (void)kernel_->set_text_scale(scale); }

void InterpreterKernel::set_reduced_motion(bool on) { (void)kernel_->set_reduced_motion(on ? 1 : 0); }

void InterpreterKernel::set_window_shown(std::uint64_t window, bool shown) {
  (void)kernel_->take_input(false, interpreter::kernel::KernelInput{
                                       interpreter::kernel::in::SetWindowFlag{window, static_cast<std::uint8_t>(shown ? 1 : 0)}});
}

void InterpreterKernel::set_app_away(bool away) {
  (void)kernel_->take_input(
      false, interpreter::kernel::KernelInput{interpreter::kernel::in::SetAppState{static_cast<std::uint8_t>(away ? 1 : 0)}});
}

void InterpreterKernel::calendar_changed() {
  (void)kernel_->take_input(false, interpreter::kernel::KernelInput{interpreter::kernel::in::CalendarChanged{}});
}

void InterpreterKernel::memory_pressure() {
  (void)kernel_->take_input(false, interpreter::kernel::KernelInput{interpreter::kernel::in::MemoryPressure{}});
}

std::optional<std::vector<std::uint8_t>> InterpreterKernel::window_shell(std::uint64_t) const {
  // TODO: the window's saved shell, once the navigation shell keeps one.
  return std::nullopt;
}

void InterpreterKernel::set_pane_width(std::uint64_t window, bool from_drag, double width) {
  (void)kernel_->set_pane_width(window, from_drag ? 1 : 0, width);
}

std::optional<double> InterpreterKernel::pane_width(std::uint64_t window) const { return kernel_->pane_width(window); }

bool InterpreterKernel::window_command(std::uint64_t window, std::uint8_t command, std::uint32_t argument) {
  return kernel_->take_input(false, ik::KernelInput{ik::in::WindowCommand{window, command, argument}}) == 1;
}

bool InterpreterKernel::window_command_available(std::uint64_t window, std::uint8_t command,
                                                 std::uint32_t argument) const {
  return kernel_->window_command_available(window, command, argument);
}

// TODO: default actions and tab titles come from the navigation shell and the
// loaded definition's navigation once they exist.
std::optional<std::pair<std::uint64_t, std::uint64_t>> InterpreterKernel::default_action(
    std::uint64_t, std::optional<std::uint64_t>) const {
  return std::nullopt;
}
std::vector<std::string> InterpreterKernel::window_tab_titles(std::uint64_t) const { return {}; }
std::optional<std::vector<std::string>> InterpreterKernel::flow_steps(std::string_view flow) const {
  auto steps = kernel_->flow_steps(flow);
  if (!steps) return std::nullopt;
  std::vector<std::string> names;
  for (auto& step : *steps) names.push_back(std::move(step.first));
  return names;
}

bool InterpreterKernel::start_flow(std::uint64_t window, std::string_view market, std::string_view step, bool fresh) {
  return kernel_->take_input(false, ik::KernelInput{ik::in::SetFlowStep{window, std::string(market), std::string(step),
                                                                        static_cast<std::uint8_t>(fresh ? 1 : 0)}}) ==
         1;
}

bool InterpreterKernel::start_shell(std::uint64_t window, const ShellStart& start) {
  ik::in::ShowWindowRecord record{window, {}};
  record.items.push_back(json::JsonValue::from_number(static_cast<double>(start.kind)));
  return kernel_->take_input(false, ik::KernelInput{std::move(record)}) == 1;
}

bool InterpreterKernel::show_root_screen(std::uint64_t window, std::string_view name) {
  return kernel_->take_input(false, ik::KernelInput{ik::in::RouteByName{window, std::string(name)}}) == 1;
}

void InterpreterKernel::finish_action(std::uint64_t action, const ActionOutcome& outcome) {
  ik::ActionOutcome finished{ik::ActionOutcome::Done{}};
  if (outcome.refused) finished = ik::ActionOutcome{ik::ActionOutcome::Failed{*outcome.refused}};
  (void)kernel_->finish_action(action, std::move(finished));
}

std::shared_ptr<ThreadEnding> InterpreterKernel::stop_timers() {
  // The program goes first (the close input, after the delivery driver has
  // stopped), so no input arms a timer once the timer thread is told to end.
  if (!kernel_->is_closed()) (void)kernel_->shut_down();
  if (timers_) timers_->stop();
  return timer_ending_;
}

void InterpreterKernel::screen_data_answer(std::uint64_t key, std::unique_ptr<app_binding::ScreenDataAnswer> answer) {
  (void)kernel_->take_input(
      false, ik::KernelInput{ik::in::ScreenDataAnswer{key, std::shared_ptr<const void>(std::move(answer))}});
}

void InterpreterKernel::pictures_changed(std::vector<app_binding::PictureReference> changes) {
  ik::in::UpdateEveryInstance update;
  for (auto& change : changes) {
    update.items.push_back(std::make_shared<const app_binding::PictureReference>(std::move(change)));
  }
  (void)kernel_->take_input(false, ik::KernelInput{std::move(update)});
}

bool InterpreterKernel::screen_sources_changed(std::vector<std::string> kinds) {
  return kernel_->take_input(false, ik::KernelInput{ik::in::ScreenSourcesChanged{std::move(kinds), false, 0}}) == 1;
}

bool InterpreterKernel::refresh_screen_data() {
  return kernel_->take_input(false, ik::KernelInput{ik::in::RefreshScreenData{}}) == 1;
}

}  // namespace tavrin::app_core
