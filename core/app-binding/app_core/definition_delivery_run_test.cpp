// The app core's run of the definition delivery over a real interpreter
// kernel, a real worker thread and a real store folder: the test thread is
// the core's thread and runs the jobs posted to it; time comes from a manual
// clock.

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <filesystem>

#include "core/app-binding/app_core/core_log_port.h"
#include "core/app-binding/app_core/definition_delivery_run.h"
#include "core/app-binding/app_core/desktop_vocabulary.h"
#include "core/app-binding/app_core/testing/posted_jobs.h"
#include "core/app-binding/ui_thread_jobs.h"
#include "core/client-protocol/testing/temp_dir.h"
#include "core/interpreter/src/runtime/kernel/kernel.h"
#include "core/runtime/clock.h"
#include "core/runtime/testing/runtime_fixture.h"

namespace tavrin::app_core {
namespace {

using namespace std::chrono_literals;
namespace ik = interpreter::kernel;

class Lines final : public CoreLogPort {
 public:
  void write_line(std::string_view line) override {
    std::lock_guard lock(mutex_);
    lines_.emplace_back(line);
  }
  bool has_prefix(std::string_view prefix) const {
    std::lock_guard lock(mutex_);
    for (const auto& line : lines_) {
      if (line.starts_with(prefix)) return true;
    }
    return false;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

// The core's thread: jobs wait until the test thread runs them.
using CoreThread = testing::PostedJobs;

class FixedKernelClock final : public ik::KernelClock {
 public:
  ik::ClockReading read() const override { return {1'700'000'000'000, 10, 0}; }
};

struct Fixture {
  client_protocol::testing::TempDir dir;
  std::shared_ptr<Lines> log = std::make_shared<Lines>();
  std::shared_ptr<CoreThread> core_thread = std::make_shared<CoreThread>(60s);
  runtime::testing::TestRuntime runtime{1, 2, "delivery-run-test"};
  std::shared_ptr<ik::Kernel> kernel;

  Fixture() {
    ik::KernelSetup setup;
    setup.clock = std::make_shared<FixedKernelClock>();
    kernel = ik::Kernel::create(std::move(setup));
  }

  DefinitionDeliveryParts parts() {
    DefinitionDeliveryParts parts;
    parts.data_folder = dir.path().string();
    parts.vocabulary = parse_vocabulary_document(desktop_vocabulary_text()).value();
    parts.drawing_thread = core_thread;
    parts.clock = runtime.clock;
    parts.spawn = [handle = runtime.handle()](runtime::Async<void> work) { handle.spawn(std::move(work)); };
    parts.kernel = kernel;
    parts.log = log;
    return parts;
  }
  bool kernel_has_program() const {
    return kernel->read([](const ik::Running* running) { return running && running->definition != nullptr; });
  }
};

TEST(DefinitionDeliveryRun, TheFirstProgramReachesTheKernelAndTheWorkerEndsAtStop) {
  Fixture f;
  auto run = DefinitionDeliveryRun::start(f.parts()).value();
  EXPECT_FALSE(f.kernel_has_program());
  ASSERT_TRUE(f.core_thread->run_until([&] { return f.kernel_has_program(); }));
  const auto* loaded = f.kernel->read([](const ik::Running* running) {
    return static_cast<const interpreter::compile::LoadedDefinition*>(running->definition->definition.get());
  });
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->source->manifest()->tier, interpreter::bundle::Tier::Public);
  // The launch was sent: with no backend the cold start ends on the seed.
  ASSERT_TRUE(f.core_thread->run_until([&] { return f.log->has_prefix("definitions cold_start_check_finished"); }));
  // A window opening and the kernel's moments go through to the driver.
  run->window_opened();
  EXPECT_EQ(run->driver()->phase(), interpreter::delivery::DeliveryDriver::Phase::Running);
  auto ending = run->stop();
  ASSERT_NE(ending, nullptr);
  EXPECT_EQ(ending->name(), "interpreter-definitions");
  EXPECT_EQ(ending->wait_until(*runtime::system_clock(), runtime::system_clock()->deadline_after(30s)), std::nullopt);
  EXPECT_EQ(run->stop(), nullptr);
}

TEST(DefinitionDeliveryRun, ACoreWithoutAnInterpreterKernelDropsThePrograms) {
  Fixture f;
  auto parts = f.parts();
  parts.kernel = {};
  auto run = DefinitionDeliveryRun::start(std::move(parts)).value();
  ASSERT_TRUE(f.core_thread->run_until(
      [&] { return run->driver()->phase() == interpreter::delivery::DeliveryDriver::Phase::Running; }));
  EXPECT_FALSE(f.kernel_has_program());
  EXPECT_EQ(run->stop()->wait_until(*runtime::system_clock(), runtime::system_clock()->deadline_after(30s)),
            std::nullopt);
}

// The account's own sender: it keeps the endpoints asked for and answers as a
// backend out of reach.
class AccountSender final : public interpreter::fetcher::RequestSender {
 public:
  void send(interpreter::fetcher::DefinitionRequest request, interpreter::fetcher::AnswerCompletion completion) override {
    {
      std::lock_guard lock(mutex_);
      endpoints_.push_back(request.endpoint);
    }
    completion(interpreter::fetcher::AnswerTransportFailure{});
  }
  bool asked(interpreter::fetcher::RequestEndpoint endpoint) const {
    std::lock_guard lock(mutex_);
    return std::find(endpoints_.begin(), endpoints_.end(), endpoint) != endpoints_.end();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<interpreter::fetcher::RequestEndpoint> endpoints_;
};

TEST(DefinitionDeliveryRun, TheKernelsAccountMomentsSignTheDeliveryInAndOut) {
  Fixture f;
  auto sender = std::make_shared<AccountSender>();
  std::vector<interpreter::delivery::DeliveryReport> telemetry;
  auto parts = f.parts();
  // The account scope boxes its id; the port reads it back.
  parts.read_account = [sender](const std::shared_ptr<const void>& record) -> std::optional<DeliveryAccount> {
    if (!record) return std::nullopt;
    return DeliveryAccount{*static_cast<const std::string*>(record.get()), sender};
  };
  parts.telemetry = [&telemetry](const interpreter::delivery::DeliveryReport& report) { telemetry.push_back(report); };
  auto run = DefinitionDeliveryRun::start(std::move(parts)).value();
  ASSERT_TRUE(f.core_thread->run_until([&] { return f.kernel_has_program(); }));
  ASSERT_TRUE(f.core_thread->run_until([&] { return f.log->has_prefix("definitions cold_start_check_finished"); }));
  ASSERT_EQ(run->driver()->running()->account_epoch(), 0u);

  // A record the port cannot read is no sign-in.
  (void)ik::Kernel::account_opened(f.kernel, nullptr);
  EXPECT_EQ(run->driver()->running()->account_epoch(), 0u);
  (void)ik::Kernel::account_opened(f.kernel, std::make_shared<const std::string>("account-7"));
  EXPECT_EQ(run->driver()->running()->account_epoch(), 1u);
  // Once admitted, the account tier is asked for with the account's sender.
  f.kernel->take_input(false, ik::KernelInput{ik::in::AccountAdmitted{}});
  ASSERT_TRUE(f.core_thread->run_until([&] { return sender->asked(interpreter::fetcher::RequestEndpoint::Account); }));
  f.kernel->take_input(false, ik::KernelInput{ik::in::AccountScopeEnded{}});
  EXPECT_EQ(run->driver()->running()->account_epoch(), 2u);
  // Every report the log saw went to telemetry as well.
  for (const auto& report : telemetry) EXPECT_TRUE(f.log->has_prefix(report.log_line())) << report.line();
  EXPECT_EQ(run->stop()->wait_until(*runtime::system_clock(), runtime::system_clock()->deadline_after(30s)),
            std::nullopt);
}

}  // namespace
}  // namespace tavrin::app_core
