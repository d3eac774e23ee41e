#include "core/app-binding/app_core/definition_delivery_run.h"

#include <utility>

#include "core/app-binding/app_core/interpreter_kernel.h"
#include "core/app-binding/ui_thread_jobs.h"
#include "core/client-protocol/http_request.h"
#include "core/interpreter/src/bundle/fetcher/binding_requests.h"
#include "core/interpreter/src/bundle/fetcher/binding_seed_keys.h"
#include "core/interpreter/src/bundle/store/public_seed.h"
#include "core/interpreter/src/runtime/kernel/kernel.h"
#include "core/runtime/clock.h"

namespace tavrin::app_core {

namespace delivery = interpreter::delivery;
namespace ik = interpreter::kernel;

namespace {

inline constexpr std::string_view kWorkerName = "interpreter-definitions";

// The kernel's delivery moments, told to the driver: codes 0 and 1 are the
// account wait (the code is "wanted", the flag "waived"); 2 demand settled,
// 3 launch marked, 4 session started, 5 wait released, 6 back in the
// foreground, 7 into the background.
class MomentsToDriver final : public ik::DeliveryMomentListener {
 public:
  MomentsToDriver(std::shared_ptr<delivery::DeliveryListener> listener,
                  std::function<std::optional<DeliveryAccount>(const ik::Boxed&)> read_account)
      : listener_(std::move(listener)), read_account_(std::move(read_account)) {}
  void signal(std::uint8_t code) override {
    switch (code) {
      case 2: listener_->demand_settled(); break;
      case 3: listener_->launch_marked(); break;
      case 4: listener_->session_started(); break;
      case 5: listener_->wait_released(); break;
      case 6: listener_->foreground_returned(); break;
      case 7: listener_->background_entered(); break;
      default: break;
    }
  }
  void state(bool code, std::uint8_t flag) override { listener_->account_wait_changed(code, flag != 0); }
  // The account scope's record is read by the port of whoever opened it; a
  // record it cannot read is no sign-in.
  void account_opened(const ik::Boxed& record) override {
    if (!read_account_) return;
    std::optional<DeliveryAccount> account = read_account_(record);
    if (!account || !account->sender) return;
    listener_->account_signed_in(std::move(account->account), std::move(account->sender));
  }
  void account_admitted() override { listener_->account_ready(); }
  void account_released() override { listener_->account_signed_out(); }

 private:
  std::shared_ptr<delivery::DeliveryListener> listener_;
  std::function<std::optional<DeliveryAccount>(const ik::Boxed&)> read_account_;
};

// Runs `task` as a job of the owner thread; a port that is gone drops it.
void post_to(const std::shared_ptr<app_binding::DrawingThreadPort>& port, std::function<void()> task) {
  if (!port) return;
  port->post(app_binding::UiThreadJobSlot::filled(app_binding::UiThreadJob(std::move(task))));
}

runtime::Async<void> after_delay(std::shared_ptr<runtime::Clock> clock, delivery::Duration delay,
                                 std::shared_ptr<app_binding::DrawingThreadPort> port, std::function<void()> task) {
  co_await clock->sleep_until(clock->deadline_after(delay));
  post_to(port, std::move(task));
}

// The transport of a core that knows no backend to ask: every request fails
// as a connection failure at once, so the delivery keeps what it has.
class NoBackend final : public client_protocol::HttpTransport {
 public:
  runtime::Async<client_protocol::SendResult> send(client_protocol::HttpRequest, client_protocol::BodyBound) override {
    co_return tl::unexpected(client_protocol::TransportError{});
  }
  runtime::Async<client_protocol::StreamingResult> send_streaming(client_protocol::HttpRequest, double,
                                                                   client_protocol::StreamingBound) override {
    co_return tl::unexpected(client_protocol::TransportError{});
  }
  void reset() override {}
};

}  // namespace

std::weak_ptr<ik::Kernel> interpreter_program(const std::shared_ptr<Kernel>& kernel) {
  if (auto* real = dynamic_cast<InterpreterKernel*>(kernel.get())) return real->program();
  return {};
}

Expected<std::shared_ptr<DefinitionDeliveryRun>, std::string> DefinitionDeliveryRun::start(
    DefinitionDeliveryParts parts) {
  auto seed = interpreter::bundle::read_public_seed_text(interpreter::bundle::public_seed_text());
  if (!seed) return tl::unexpected("the built-in public seed does not read: " + seed.error().describe());
  const std::string generation = seed->manifest->generation;
  std::shared_ptr<DefinitionDeliveryRun> run(new DefinitionDeliveryRun);
  run->ending_ = std::make_shared<ThreadEnding>(std::string(kWorkerName));
  auto log = parts.log;
  auto port = parts.drawing_thread;
  auto clock = parts.clock;
  auto spawn = parts.spawn;
  if (!parts.network.http) parts.network.http = std::make_shared<NoBackend>();
  if (!parts.network.origin) parts.network.origin = [] { return std::string(); };

  delivery::DeliveryPorts ports;
  ports.deliver = [kernel = parts.kernel](std::shared_ptr<const interpreter::compile::LoadedDefinition> program,
                                          interpreter::bundle::BundleSource) {
    auto program_kernel = kernel.lock();
    if (!program_kernel || !program) return;
    (void)program_kernel->deliver_definition(ik::DeliveredDefinition{std::move(program), nullptr});
  };
  ports.initial_load_failed = [log](const std::string& failure) {
    if (log) log->write_line("definitions initial_load_failed " + failure);
  };
  ports.report = [log, telemetry = parts.telemetry](const delivery::DeliveryReport& report) {
    if (log) log->write_line(report.log_line());
    if (telemetry) telemetry(report);
  };
  ports.owner_poster = [port](std::function<void()> task) { post_to(port, std::move(task)); };
  ports.worker_ended = [ending = run->ending_] { ending->mark_ended(); };
  ports.requests = std::make_shared<interpreter::fetcher::BindingRequests>(spawn, parts.network);
  ports.timer_after = [clock, spawn, port](delivery::Duration delay, std::function<void()> task) {
    if (clock && spawn) spawn(after_delay(clock, delay, port, std::move(task)));
  };
  ports.clock = [clock] { return clock ? clock->now().time_since_epoch() : delivery::Instant{0}; };
  // TODO: the kernel computes its demand sample; until the app core hands a
  // sampler over, an empty reading stands in.
  ports.sample = parts.sample ? parts.sample : [] { return delivery::EnvironmentReading{}; };
  ports.cold_start_check_finished = [log] {
    if (log) log->write_line("definitions cold_start_check_finished");
  };

  interpreter::compile::VocabularyIdentity identity{parts.vocabulary->identity, {}, {}, 1};
  // The stored tiers' launch health belongs to this build: the built-in
  // seed's generation names it.
  interpreter::bundle::BundleStore store(parts.data_folder, *std::move(seed),
                                         interpreter::bundle::BundleStamp{identity.text, generation}, std::nullopt,
                                         parts.seed_keys
                                             ? std::make_shared<interpreter::fetcher::BindingSeedKeys>(parts.seed_keys)
                                             : nullptr);
  delivery::DeliveryStart start{std::move(store), parts.vocabulary, identity, parts.account, false, {},
                                std::nullopt,     parts.platform};
  const std::string_view language =
      parts.app_language <= static_cast<std::uint8_t>(client_protocol::AppLanguage::zh_hant)
          ? client_protocol::language_tag(static_cast<client_protocol::AppLanguage>(parts.app_language))
          : std::string_view("en");
  start.languages = interpreter::compile::message_languages_for(language);
  auto driver = delivery::DeliveryDriver::start(std::move(start), std::move(ports));
  if (!driver) return tl::unexpected(driver.error());
  run->driver_ = *std::move(driver);
  if (auto kernel = parts.kernel.lock()) {
    kernel->listen_delivery_moments(
        std::make_shared<MomentsToDriver>(run->driver_->listener(), std::move(parts.read_account)));
  }
  run->driver_->take_event(delivery::event::Launch{});
  return run;
}

void DefinitionDeliveryRun::window_opened() {
  if (driver_) driver_->take_event(delivery::event::WindowOpened{});
}

void DefinitionDeliveryRun::network_lost() {
  if (driver_) driver_->take_event(delivery::event::NetworkLost{});
}

void DefinitionDeliveryRun::network_regained() {
  if (driver_) driver_->take_event(delivery::event::NetworkUsable{});
}

std::shared_ptr<ThreadEnding> DefinitionDeliveryRun::stop() {
  if (!driver_) return nullptr;
  driver_->shut_down();
  driver_.reset();
  return ending_;
}

}  // namespace tavrin::app_core
