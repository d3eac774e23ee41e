#pragma once

// The interpreter kernel: the one door through which the running program
// changes. Each input is applied under the state lock on the thread that
// created the kernel; its outputs are queued while the lock is held and
// carried out after it is released, in first-in order, so a listener, sink
// or callback may give the kernel a new input at once (its outputs join the
// running drain). After the close input the program is gone for good and
// every input answers 255.
//
// Lock order: the state lock first; the queue lock only nested to append;
// the sink-map lock only while an output is carried out. No listener, sink or
// callback runs while a kernel lock is held.
//
// Owner: the thread that created it, for inputs. Reads, `is_closed` and the
// listener slots may be used from any thread.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "core/interpreter/src/runtime/breaking_mutex.h"
#include "core/native-strings/clock_text.h"
#include "core/interpreter/src/runtime/kernel/kernel_types.h"
#include "core/interpreter/src/runtime/kernel/running.h"
#include "core/interpreter/src/runtime/output/queue.h"
#include "core/interpreter/src/runtime/timers.h"
#include "core/interpreter/src/runtime/write_once.h"

namespace tavrin::interpreter::kernel {

struct InstanceSlot {
  std::uint64_t window = 0;
  std::uint64_t node = 0;
  std::uint8_t kind = 0;
  bool shown = false;
  friend bool operator==(const InstanceSlot&, const InstanceSlot&) = default;
};

inline constexpr std::string_view kThreadRule = "the kernel takes its inputs on the thread that started it";

// What a kernel is made from.
struct KernelSetup {
  std::shared_ptr<const KernelClock> clock;
  // Arms the program's timers; none drops them (a kernel without timers).
  std::shared_ptr<runtime::Timers> timers;
  std::shared_ptr<HostRequestHandler> host_requests;
  ProgramPorts ports;
  // The loaded definition at start, if any.
  std::shared_ptr<DefinitionState> definition;
  std::uint8_t start_mode = 5;
  Boxed start_record;
};

class Kernel;

// The root scope's handles of an account scope: two weak references.
struct KernelAccountScope {
  std::weak_ptr<Kernel> first;
  std::weak_ptr<Kernel> second;
};

class Kernel : public std::enable_shared_from_this<Kernel> {
 public:
  // The calling thread becomes the owner thread.
  [[nodiscard]] static std::shared_ptr<Kernel> create(KernelSetup setup);
  Kernel(const Kernel&) = delete;
  Kernel& operator=(const Kernel&) = delete;

  // 255 closed, 2 refused by the pre-check, else the program's 0 or 1.
  std::uint8_t take_input(bool closing, KernelInput input);
  [[nodiscard]] bool is_closed() const;

  // Input operations (bool: true exactly for 1).
  bool open_window(std::uint64_t window, WindowRecord record, std::shared_ptr<RenderSink> sink);
  bool close_window(std::uint64_t window);
  std::uint8_t set_window_visible(std::uint64_t window, bool visible);
  std::uint8_t set_app_activity(std::uint8_t activity);
  std::uint8_t set_window_metrics(std::uint64_t window, const WindowMetrics& metrics);
  std::uint8_t set_pane_width(std::uint64_t window, std::uint64_t pane, double width);
  std::uint8_t finish_action(std::uint64_t action, ActionOutcome outcome);
  std::uint8_t set_text_scale(double scale);
  std::uint8_t set_reduced_motion(std::uint32_t flag);
  std::uint8_t register_source(std::string name, std::shared_ptr<const json::JsonValue> source);
  std::uint8_t shut_down();
  // Gives input 45 when the kernel still exists.
  static KernelAccountScope account_opened(const std::weak_ptr<Kernel>& kernel, Boxed account);

  // Listener slots, each written once.
  void listen_delivery_moments(std::shared_ptr<DeliveryMomentListener> listener);
  void listen_screen_arrivals(std::shared_ptr<ScreenArrivalListener> listener);
  void listen_presentation_dismissals(std::shared_ptr<DismissalListener> listener);
  void listen_panel_places(std::shared_ptr<PanelPlaceListener> listener);
  void listen_records(std::shared_ptr<RecordsListener> listener);

  // A read of the program under the state lock; `read` gets null when the
  // kernel is closed. Any thread.
  template <class Read>
  auto read(Read&& read) const {
    runtime::BreakingMutex::Guard guard(state_mutex_);
    return read(static_cast<const Running*>(running_.get()));
  }

  // Changes the program directly under the state lock, with no input and no
  // outputs (tests, and fixtures that stand in for neighbours).
  template <class Edit>
  auto edit(Edit&& edit) {
    runtime::BreakingMutex::Guard guard(state_mutex_);
    return edit(running_.get());
  }

  // Read operations. Each is a short read under the state lock from any
  // thread; with no program or no definition loaded each gives its empty
  // answer (empty list, 2, none, false).
  // Window ids in ascending order.
  [[nodiscard]] std::vector<std::uint64_t> window_ids() const;
  // The windows whose visible flag is set, ascending.
  [[nodiscard]] std::vector<std::uint64_t> visible_window_ids() const;
  // The primary windows (kinds 0 and 1), which show the shell, ascending.
  [[nodiscard]] std::vector<std::uint64_t> shell_window_ids() const;
  // The windows whose state flag is set, ascending.
  [[nodiscard]] std::vector<std::uint64_t> flagged_window_ids() const;
  // 0 active, 1 inactive, 2 no program (or no definition).
  [[nodiscard]] std::uint8_t app_activity() const;
  [[nodiscard]] std::optional<double> pane_width(std::uint64_t window) const;
  // Whether the window command would do anything now; changes nothing.
  [[nodiscard]] bool window_command_available(std::uint64_t window, std::uint32_t command,
                                              std::uint32_t argument) const;
  // Whether the loaded definition declares a screen of that name.
  [[nodiscard]] bool has_component(std::string_view name) const;
  // The steps of the loaded definition's flow of that name.
  // TODO: the definition's flow table; until the compiled definition reads
  // its flows, no flow is known.
  [[nodiscard]] std::optional<std::vector<std::pair<std::string, std::optional<std::string>>>> flow_steps(
      std::string_view flow) const;
  // The delivery-moment flag: (no windows) or a nonzero app activity; none
  // with no program or no definition.
  [[nodiscard]] std::optional<bool> delivery_moment_flag() const;
  // Instance queries, from any thread; none (or the formatter's empty
  // answer) with no program or an instance that is not mounted.
  [[nodiscard]] std::optional<json::JsonValue> instance_local(std::uint64_t instance, std::string_view name) const;
  // (window, node, slot kind, shown) of the first window, ascending, whose
  // slots hold the instance; none without a definition.
  [[nodiscard]] std::optional<InstanceSlot> instance_slot(std::uint64_t instance) const;
  // The instance's clock text now; the next-change moment only when the
  // instance is visible (sight 5 or 6) and so may tick.
  [[nodiscard]] clock_text::ClockText time_text(std::uint64_t instance, const clock_text::ClockFormat& format) const;

  // The first window, ascending, whose call-card phase is not 0.
  [[nodiscard]] std::optional<std::uint64_t> call_window() const;

  // Direct operations: each runs the frame of an input (thread rule, state
  // lock, output building, queue and drain) around its own body.
  // Ends the call screen: 14 performed, 15 ignored (no call window, or no
  // step), 13 when the kernel is closed, else the step's outcome.
  std::uint8_t end_call_screen();

  // Gives input 52 with a compiled definition.
  std::uint8_t deliver_definition(DeliveredDefinition delivered);

  // The frame of a direct operation for the entries beside the kernel (the
  // instance handle's): `closed` when no program runs, else the body's answer
  // with its effects built into outputs and carried out.
  using DirectBody = std::function<std::uint8_t(Running&, const InputContext&, InputEffects&)>;
  std::uint8_t run_direct(std::uint8_t closed, const DirectBody& body);
  // The records listener, when its slot is filled.
  [[nodiscard]] RecordsListener* records_listener() const { return records_.get(); }

  // Outputs queued and not yet carried out (tests).
  [[nodiscard]] std::size_t queued_outputs() { return queue_.size(); }

  explicit Kernel(KernelSetup setup);

 private:
  void carry_out(KernelOutput item);
  // The frame of a direct operation: `closed` when no program runs, else
  // the body's answer, its effects built into outputs and carried out.
  template <class Body>
  std::uint8_t direct(std::uint8_t closed, Body&& body);
  void send_render(out::InstanceRender& render);

  std::shared_ptr<const KernelClock> clock_;
  std::shared_ptr<runtime::Timers> timers_;
  std::shared_ptr<HostRequestHandler> host_requests_;
  std::thread::id owner_thread_;
  mutable runtime::BreakingMutex state_mutex_{"the kernel's state lock was taken after its holder failed"};
  std::unique_ptr<Running> running_;
  runtime::OutputQueue<KernelOutput> queue_;
  std::mutex sinks_mutex_;
  std::map<std::uint64_t, std::shared_ptr<RenderSink>> sinks_;
  runtime::WriteOnce<DeliveryMomentListener> delivery_moments_{"one listener hears the delivery moments of a kernel"};
  runtime::WriteOnce<ScreenArrivalListener> screen_arrivals_{"one listener hears the screen arrivals of a kernel"};
  runtime::WriteOnce<DismissalListener> presentation_dismissals_{
      "one listener hears the host presentation dismissals of a kernel"};
  runtime::WriteOnce<PanelPlaceListener> unheld_panel_places_{
      "one listener hears the protected panel places without a holder of a kernel"};
  runtime::WriteOnce<RecordsListener> records_{"one listener hears the records of a kernel"};
};

}  // namespace tavrin::interpreter::kernel
