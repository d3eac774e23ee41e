#pragma once

// The app core's run of the UI-definition delivery: the delivery driver over
// the bundle store in the data folder, with the built-in public seed behind
// it. Its owner thread is the core's (the UI) thread: worker outcomes and due
// timers reach it as jobs of the drawing-thread port; backend requests run as
// tasks on the binding runtime; each program the delivery applies goes to the
// interpreter kernel as its definition input, and the kernel's delivery
// moments come back to the driver through its listener.
//
// Owner: the thread that started it (the core's thread).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/app-binding/app_core/core_log_port.h"
#include "core/app-binding/app_core/thread_ending.h"
#include "core/app-binding/definition_delivery.h"
#include "core/app-binding/seed_key_store.h"
#include "core/base/expected.h"
#include "core/interpreter/src/runtime/definition_delivery/delivery_driver.h"

namespace tavrin::runtime {
class Clock;
}  // namespace tavrin::runtime

namespace tavrin::interpreter::kernel {
class Kernel;
}  // namespace tavrin::interpreter::kernel

namespace tavrin::app_binding {
class DrawingThreadPort;
}  // namespace tavrin::app_binding

namespace tavrin::app_core {

class Kernel;

// The signed-in account that the kernel's account moment carries: its id and
// the sender of its authorized account and seed-key requests.
struct DeliveryAccount {
  std::string account;
  std::shared_ptr<interpreter::fetcher::RequestSender> sender;
};

struct DefinitionDeliveryParts {
  // The store folder "ui-definitions" lies in it.
  std::string data_folder;
  std::shared_ptr<const interpreter::vocabulary::VocabularyDocument> vocabulary;
  // The owner thread's jobs (worker outcomes, due timers); none drops them.
  std::shared_ptr<app_binding::DrawingThreadPort> drawing_thread;
  // The core's clock: the delivery's instants and its timers.
  std::shared_ptr<runtime::Clock> clock;
  // Starts a task on the binding runtime (backend requests and timers).
  std::function<void(runtime::Async<void>)> spawn;
  // The public requests' transport, origin and client headers.
  app_binding::DefinitionNetwork network;
  // The kernel that takes the programs and tells its moments; none drops
  // the programs (a core that runs no interpreter kernel).
  std::weak_ptr<interpreter::kernel::Kernel> kernel;
  std::shared_ptr<CoreLogPort> log;
  // Where the key of the account seed is kept between runs; none keeps it
  // for no later run.
  std::shared_ptr<const app_binding::SeedKeyAccess> seed_keys;
  // The account signed in at launch, if any.
  std::optional<std::string> account;
  std::uint8_t platform = 1;
  // Reads the record of the kernel's account moment (the account scope's
  // own, opaque here); none, or no answer, tells the delivery no sign-in.
  std::function<std::optional<DeliveryAccount>(const std::shared_ptr<const void>&)> read_account;
  // The telemetry of the backend transport takes each report as it is; the
  // log line of a report keeps outside texts only when they are plain words.
  std::function<void(const interpreter::delivery::DeliveryReport&)> telemetry;
  // The kernel's demand and the app core's word and flag; none gives an
  // empty reading.
  std::function<interpreter::delivery::EnvironmentReading()> sample;
  // 0 en, 1 ko, 2 ja, 3 tr, 4 zh-Hant: message references read this
  // language's texts first, then English.
  std::uint8_t app_language = 0;
};

class DefinitionDeliveryRun {
 public:
  // Starts the driver and sends it the launch; the failure text when the
  // worker thread does not start.
  [[nodiscard]] static Expected<std::shared_ptr<DefinitionDeliveryRun>, std::string> start(
      DefinitionDeliveryParts parts);

  // A window of the app opened.
  void window_opened();
  // The network path stopped or started being satisfied.
  void network_lost();
  void network_regained();
  // Shuts the driver down (the worker's queue closes); the worker's ending.
  [[nodiscard]] std::shared_ptr<ThreadEnding> stop();

  [[nodiscard]] const std::shared_ptr<interpreter::delivery::DeliveryDriver>& driver() const { return driver_; }

 private:
  DefinitionDeliveryRun() = default;
  std::shared_ptr<interpreter::delivery::DeliveryDriver> driver_;
  std::shared_ptr<ThreadEnding> ending_;
};

// The interpreter kernel behind the app core's kernel, when it is one.
[[nodiscard]] std::weak_ptr<interpreter::kernel::Kernel> interpreter_program(const std::shared_ptr<Kernel>& kernel);

}  // namespace tavrin::app_core
