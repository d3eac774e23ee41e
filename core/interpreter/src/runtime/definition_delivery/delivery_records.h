#pragma once

// The records the definition delivery passes between its pieces: the inputs
// of the driver (events of the app core and the kernel, worker outcomes,
// backend answers, timers, environment samples), the telemetry reports, the
// store requests of the running delivery and the driver actions every step
// produces. Plain values, moved from maker to consumer and consumed once, all
// on the driver's owner thread except the worker requests inside actions.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/interpreter/src/bundle/fetcher/definition_exchange.h"
#include "core/interpreter/src/bundle/store/store_load.h"
#include "core/interpreter/src/runtime/definition_delivery/definition_worker.h"

namespace tavrin::interpreter::delivery {

// A monotonic reading and a span of time, in nanoseconds.
using Instant = std::chrono::nanoseconds;
using Duration = std::chrono::nanoseconds;

// Now minus `since`, zero when now is earlier.
[[nodiscard]] inline Duration elapsed_since(Instant since, Instant now) {
  return now > since ? now - since : Duration{0};
}

// What the kernel's running program needs: tier bytes and named entries.
struct DemandSample {
  std::vector<std::uint8_t> tiers;
  std::vector<std::vector<std::uint8_t>> entries;
  [[nodiscard]] bool empty() const;
  friend bool operator==(const DemandSample&, const DemandSample&) = default;
};

namespace event {
struct Launch {};
struct WindowOpened {};
struct LaunchMarked {};
struct DemandSettled { DemandSample demand; std::uint64_t word = 0; };
struct WaitReleased {};
struct ForegroundReturned { DemandSample demand; std::uint64_t word = 0; };
struct SessionStarted { DemandSample demand; std::uint64_t word = 0; };
struct BackgroundEntered { DemandSample demand; };
struct NetworkUsable {};
struct NetworkLost {};
struct AccountSignedIn {
  std::string account;
  // The signed-in account's authorized sender of the account and seed-key requests.
  std::shared_ptr<fetcher::RequestSender> sender;
};
struct AccountReady {};
struct AccountSignedOut {};
struct AccountWaitChanged { bool wanted = false; bool waived = false; };
struct ProgramNeedsChanged { bool flag = false; };
struct IdentityChanged { compile::VocabularyIdentity identity; };
}  // namespace event

using DeliveryEvent =
    std::variant<event::Launch, event::WindowOpened, event::LaunchMarked, event::DemandSettled, event::WaitReleased,
                 event::ForegroundReturned, event::SessionStarted, event::BackgroundEntered, event::NetworkUsable,
                 event::NetworkLost, event::AccountSignedIn, event::AccountReady, event::AccountSignedOut,
                 event::AccountWaitChanged, event::ProgramNeedsChanged, event::IdentityChanged>;

// A timer of the fetcher (slots 0 retry, 1 account-wait deadline, 2 cold
// start check, 3 cold start extension) or of the delivery itself (slots 0
// settle, 1 tier record).
struct TimerToken {
  bool fetcher = true;
  std::uint64_t id = 0;
  std::uint8_t slot = 0;
  friend bool operator==(const TimerToken&, const TimerToken&) = default;
};

namespace input {
struct Event { DeliveryEvent event; };
struct WorkerOutcome { CompileOutcome outcome; };
struct RequestAnswered { fetcher::BackendAnswer answer; std::uint64_t request_id = 0; };
struct TimerFired { TimerToken token; };
struct EnvironmentSampled { DemandSample demand; std::uint64_t word = 0; bool flag = false; };
}  // namespace input

using DeliveryInput = std::variant<input::Event, input::WorkerOutcome, input::RequestAnswered, input::TimerFired,
                                   input::EnvironmentSampled>;

// One telemetry event of the delivery: its name ("ui_definitions_fetch", …)
// and its key=value fields in order.
struct DeliveryReport {
  std::string name;
  std::vector<std::pair<std::string, std::string>> fields;
  // "definitions <name> key=value …".
  [[nodiscard]] std::string line() const;
  // The same for a log line: the "error" field, which carries outside texts
  // (bundle and screen names, server faults), only when it is a plain word.
  [[nodiscard]] std::string log_line() const;
  [[nodiscard]] const std::string* field(std::string_view key) const;
  friend bool operator==(const DeliveryReport&, const DeliveryReport&) = default;
};

// The telemetry form of a start-up fallback report.
[[nodiscard]] DeliveryReport fallback_event(const bundle::FallbackReport& report);

namespace action {
struct SendToBackend {
  fetcher::DefinitionRequest request;
  // The signed-in account's sender; none for the default sender.
  std::shared_ptr<fetcher::RequestSender> sender;
};
struct QueueForWorker { WorkerRequest request; };
struct DeliverProgram {
  std::shared_ptr<const compile::LoadedDefinition> program;
  bundle::BundleSource source = bundle::BundleSource::Cache;
  // Rises with every publication of the running delivery; 0 for the start-up program.
  std::uint64_t generation = 0;
};
struct SendReport { DeliveryReport report; };
struct StartTimer {
  TimerToken token;
  Duration delay{0};
  // The word and code of the failed fetch behind a retry timer.
  std::optional<std::pair<std::uint64_t, std::uint32_t>> retry;
};
struct NotifyHost {
  enum class Kind : std::uint8_t { InitialLoadFailed, ColdStartCheckFinished, ScreenLaunchMarked, AccountTierFailed };
  Kind kind = Kind::ColdStartCheckFinished;
  std::string failure;  // InitialLoadFailed
  bool flag = false;    // AccountTierFailed
};
struct SampleEnvironment {};
}  // namespace action

using DriverAction = std::variant<action::SendToBackend, action::QueueForWorker, action::DeliverProgram,
                                  action::SendReport, action::StartTimer, action::NotifyHost,
                                  action::SampleEnvironment>;
using ActionList = std::vector<DriverAction>;

}  // namespace tavrin::interpreter::delivery
