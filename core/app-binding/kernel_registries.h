#pragma once

// The registries through which features hear what the interpreter kernel did
// without the kernel knowing them: the kernel gate (told after the kernel's
// output, and asked about window commands the kernel did not take), the
// standing listeners (told which screen instances stand) and the arrival
// listeners (told each arrival). Each registry is a shared record with one
// plain lock over a list of weak listeners in subscription order; it never
// keeps a listener alive and never calls one under its lock, so a listener may
// subscribe others or drop itself while being told (the change counts from the
// next notification on). Entries of dropped listeners leave the list at the
// next subscribe or notification.
//
// Any thread; notifications run on their caller's thread (the UI thread for
// the kernel's notifiers and for window commands).

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/app-binding/kernel_port.h"
#include "core/app-binding/kernel_refusal.h"
#include "core/base/json_value.h"

namespace tavrin::app_binding {

// A window command as the app core hands it on: the command and its value.
// TODO: the interpreter kernel fixes the command record; this carries it.
struct WindowCommand {
  std::uint32_t command = 0;
  std::int64_t value = 0;
  std::uint64_t window = 0;  // the window the command is for
};

// The kernel's report of which screen instances stand.
// TODO: the interpreter kernel fixes the report's full record.
struct StandingReport {
  std::vector<ScreenInstanceId> standing;
};

// The kernel's report of one arrival: the screen instance it concerns, a name
// and its fields.
struct ArrivalReport {
  ScreenInstanceId instance;
  std::string name;
  json::JsonObject fields;
};

class GateListener {
 public:
  virtual ~GateListener() = default;
  virtual void kernel_changed(KernelPort& kernel) { (void)kernel; }
  virtual void window_command(const WindowCommand& command) { (void)command; }
  [[nodiscard]] virtual bool window_command_available(const WindowCommand& command) {
    (void)command;
    return false;
  }
};

class StandingListener {
 public:
  virtual ~StandingListener() = default;
  virtual void standing_changed(const StandingReport& report) = 0;
};

class ArrivalListener {
 public:
  virtual ~ArrivalListener() = default;
  virtual void arrived(const ArrivalReport& report) = 0;
};

// The list of weak listeners shared by the three registries.
template <class Listener>
class ListenerList {
 public:
  void subscribe(std::weak_ptr<Listener> listener) {
    std::lock_guard lock(mutex_);
    prune_locked();
    entries_.push_back(std::move(listener));
  }

  // Strong references to the live listeners, in subscription order, taken
  // under the lock; the caller calls them after it is let go.
  [[nodiscard]] std::vector<std::shared_ptr<Listener>> live() {
    std::vector<std::shared_ptr<Listener>> listeners;
    std::lock_guard lock(mutex_);
    prune_locked();
    listeners.reserve(entries_.size());
    for (const auto& entry : entries_) {
      if (auto listener = entry.lock()) listeners.push_back(std::move(listener));
    }
    return listeners;
  }

  [[nodiscard]] std::size_t size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
  }

 private:
  void prune_locked() {
    std::erase_if(entries_, [](const std::weak_ptr<Listener>& entry) { return entry.expired(); });
  }

  mutable std::mutex mutex_;
  std::vector<std::weak_ptr<Listener>> entries_;
};

class KernelGate {
 public:
  void subscribe(std::weak_ptr<GateListener> listener) { listeners_.subscribe(std::move(listener)); }
  // Tells every live listener `kernel_changed` with the kernel.
  void kernel_changed(KernelPort& kernel);
  void window_command(const WindowCommand& command);
  // Asks the live listeners in order and stops at the first yes.
  [[nodiscard]] bool window_command_available(const WindowCommand& command);
  [[nodiscard]] std::size_t entries() const { return listeners_.size(); }

 private:
  ListenerList<GateListener> listeners_;
};

class StandingListeners {
 public:
  void subscribe(std::weak_ptr<StandingListener> listener) { listeners_.subscribe(std::move(listener)); }
  void notify(const StandingReport& report);
  [[nodiscard]] std::size_t entries() const { return listeners_.size(); }

 private:
  ListenerList<StandingListener> listeners_;
};

class ArrivalListeners {
 public:
  void subscribe(std::weak_ptr<ArrivalListener> listener) { listeners_.subscribe(std::move(listener)); }
  void notify(const ArrivalReport& report);
  [[nodiscard]] std::size_t entries() const { return listeners_.size(); }

 private:
  ListenerList<ArrivalListener> listeners_;
};

// The app core's own two-operation handler that the gate hook wraps.
// TODO: the interpreter kernel fixes what its second operation carries; the
// hook passes it through unread.
using GateOutput = std::shared_ptr<const void>;
class GateHandler {
 public:
  virtual ~GateHandler() = default;
  virtual void kernel_changed(KernelPort& kernel) = 0;
  virtual void output(GateOutput output) = 0;
};

// What the kernel holds: its first operation passes the kernel to the handler
// and then tells the gate; its second goes to the handler only. Nothing is
// called when the kernel link is closed or the kernel is gone.
class GateHook {
 public:
  GateHook(std::shared_ptr<GateHandler> handler, std::shared_ptr<KernelLink> link, std::shared_ptr<KernelGate> gate)
      : handler_(std::move(handler)), link_(std::move(link)), gate_(std::move(gate)) {}

  void kernel_changed();
  void output(GateOutput output);

 private:
  std::shared_ptr<GateHandler> handler_;
  std::shared_ptr<KernelLink> link_;
  std::shared_ptr<KernelGate> gate_;
};

// Window commands through the app core: the kernel is offered the command
// first; the gate is told (or asked) only when the kernel did not take it (or
// does not call it available) and `skip_gate` is not set. Availability with
// `skip_gate` set and the kernel saying no answers no.
enum class SkipGate : std::uint8_t { no, yes };
void route_window_command(const std::function<bool(const WindowCommand&)>& kernel_takes, SkipGate skip_gate,
                          KernelGate& gate, const WindowCommand& command);
[[nodiscard]] bool route_window_command_available(const std::function<bool(const WindowCommand&)>& kernel_available,
                                                  SkipGate skip_gate, KernelGate& gate, const WindowCommand& command);

}  // namespace tavrin::app_binding
