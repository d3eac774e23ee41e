#include "desktop/Boundary/core_boundary.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <thread>
#include <variant>

#include "desktop/Boundary/library_core.h"
#include "desktop/Boundary/native_library.h"
#include "desktop/DrawingThread/process_ending.h"
#include "desktop/DrawingWire/to_core_writer.h"
#include "tests/support/test_paths.h"

namespace tavrin::desktop::boundary {
namespace {

namespace dw = drawing_wire;

std::string stand_in_folder() { return test_support::required_environment("TAVRIN_CORE_STAND_IN"); }

// A process starts at most one core: each case that starts one runs in a
// child of its own. The body answers an empty text when every check held,
// else what failed; the child prints it and exits 1.
void expect_in_a_child(const std::function<std::string()>& body) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const std::string failed = body();
        if (!failed.empty()) std::fprintf(stderr, "%s\n", failed.c_str());
        std::fflush(stderr);
        _exit(failed.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

template <class Fault>
std::optional<Fault> refusal_of(const std::function<void()>& call) {
  try {
    call();
  } catch (const BoundaryException& e) {
    if (const auto* fault = std::get_if<Fault>(&e.fault())) return *fault;
  }
  return std::nullopt;
}

// A started core over a context of the child's own.
struct Started {
  GMainContext* context = g_main_context_new();
  int wakes = 0;
  std::unique_ptr<CoreBoundary> boundary;

  Started() {
    g_main_context_push_thread_default(context);
    NativeLibrary::look_in(stand_in_folder());
    dw::ToCoreWriter writer;
    boundary = CoreBoundary::start(
        context,
        [&](const WakeAddress& address) {
          auto launch = writer.launch(address.window, address.message, dw::LaunchPurpose::PresentsScreen,
                                      dw::AppActivity::Inactive, std::nullopt, std::nullopt, std::nullopt);
          return std::vector<std::uint8_t>(launch.bytes.begin(), launch.bytes.end());
        },
        [](BatchBytes bytes) {
          auto outcome = dw::DrawingWireDecoder::asked(bytes, dw::answer_forms::launch);
          if (!outcome) return StartedCore{};
          const auto* started = std::get_if<dw::Started>(&outcome->answer);
          return started == nullptr ? StartedCore{} : StartedCore{true, started->handle};
        },
        [this] { ++wakes; });
  }
  void pump() {
    while (g_main_context_iteration(context, FALSE)) {
    }
  }
  void write_wake() {
    const std::uint64_t one = 1;
    (void)!::write(static_cast<int>(boundary->wake_address().window), &one, sizeof one);
  }
};

const CoreBoundary::BatchDecoder kIgnore = [](BatchBytes) {};

TEST(CoreBoundary, StartsOnceAndGuardsEveryCall) {
  expect_in_a_child([]() -> std::string {
    Started core;
    if (!core.boundary->launched()) return "the stand-in did not launch";
    if (core.boundary->wake_address().window < 3) return "the wake descriptor is a standard one";
    if (core.boundary->wake_address().message != 0x8001) return "the wake message is not 0x8001";

    std::optional<fault::OnAnotherThread> other;
    std::thread([&] {
      other = refusal_of<fault::OnAnotherThread>([&] { core.boundary->send({}, kIgnore); });
    }).join();
    if (!other || other->call != "Send" || other->drawing_thread != current_thread_id() ||
        other->calling_thread == other->drawing_thread) {
      return "a send from a worker was not refused as another thread's";
    }
    auto inside = refusal_of<fault::InsideACall>(
        [&] { core.boundary->send({}, [&](BatchBytes) { core.boundary->take(kIgnore); }); });
    if (!inside || inside->call != "Take") return "a take inside a send was not refused";
    // The refused calls left the boundary idle.
    core.boundary->take(kIgnore);

    auto twice = refusal_of<fault::StartedTwice>([&] { Started again; });
    if (!twice) return "a second start was not refused";

    core.boundary->dispose();
    core.boundary->dispose();
    auto after = refusal_of<fault::AfterDispose>([&] { core.boundary->send({}, kIgnore); });
    if (!after || after->call != "Send") return "a send after disposal was not refused";
    return {};
  });
}

TEST(CoreBoundary, AWakeDuringACallIsPostedOnceWhenItReturns) {
  expect_in_a_child([]() -> std::string {
    Started core;
    core.pump();
    const int before = core.wakes;
    core.boundary->send({}, [&](BatchBytes) {
      core.write_wake();
      core.pump();
    });
    if (core.wakes != before) return "a wake ran inside the call";
    core.pump();
    if (core.wakes != before + 1) return "the deferred wake ran " + std::to_string(core.wakes - before) + " times";
    core.write_wake();
    core.write_wake();
    core.pump();
    if (core.wakes != before + 3) return "two wakes did not run twice";
    core.boundary->dispose();
    return {};
  });
}

TEST(CoreBoundary, ALibraryLackingAnExportIsRefusedAndStillCountsAsTheStart) {
  expect_in_a_child([]() -> std::string {
    NativeLibrary::look_in(test_support::required_environment("TAVRIN_CORE_STAND_IN_LACKING"));
    if (NativeLibrary::missing_library()) return "the lacking stand-in is not where the test put it";
    if (NativeLibrary::first_missing_export() != std::optional<std::string>("tavrin_push_start")) {
      return "the missing export was not named";
    }
    auto missing = refusal_of<fault::MissingExport>([] {
      CoreBoundary::start(g_main_context_default(), [](const WakeAddress&) { return std::vector<std::uint8_t>{}; },
                          [](BatchBytes) { return StartedCore{}; }, [] {});
    });
    if (!missing || missing->library != "libtavrin_native.so" || missing->function != "tavrin_push_start") {
      return "the start was not refused with the missing export";
    }
    auto twice = refusal_of<fault::StartedTwice>([] {
      CoreBoundary::start(g_main_context_default(), [](const WakeAddress&) { return std::vector<std::uint8_t>{}; },
                          [](BatchBytes) { return StartedCore{}; }, [] {});
    });
    if (!twice) return "a start after a failed start was not refused";
    // The push registration is silent without the export.
    CoreBoundary::start_at_the_push_service(ProcessStart::PushService);
    return {};
  });
}

TEST(LibraryCore, AFaultAfterTheStartIsRecordedInTheCoreThenItsLogIsWaitedFor) {
  // The death test's child runs this body again: the name must be the same in both.
  const std::string record = ::testing::TempDir() + "/tavrin-boundary-fault-record";
  if (!::testing::internal::InDeathTestChild()) std::remove(record.c_str());
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("TAVRIN_STAND_IN_LOG", record.c_str(), 1);
        NativeLibrary::look_in(stand_in_folder());
        LibraryCore core(g_main_context_default());
        dw::ToCoreWriter writer;
        auto channel = core.start(
            [&](const WakeAddress& address) {
              auto launch = writer.launch(address.window, address.message, dw::LaunchPurpose::PresentsScreen,
                                          dw::AppActivity::Inactive, std::nullopt, std::nullopt, std::nullopt);
              return std::vector<std::uint8_t>(launch.bytes.begin(), launch.bytes.end());
            },
            [](BatchBytes) { return StartedCore{true, 7}; }, [] {});
        ProcessEnding::on_fault("work posted to the drawing thread",
                                std::make_exception_ptr(std::runtime_error("broken")));
      },
      ::testing::ExitedWithCode(kFailFastStatus), "work posted to the drawing thread: std::runtime_error");
  std::ifstream file(record);
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], "fault_record entry: work posted to the drawing thread|std::runtime_error|broken");
  EXPECT_EQ(lines[2], "log_wait");
  std::remove(record.c_str());
}

TEST(CoreBoundary, AMissingLibraryIsNamedByItsFullPath) {
  expect_in_a_child([]() -> std::string {
    NativeLibrary::look_in("/nonexistent/folder");
    if (NativeLibrary::missing_library() != std::optional<std::string>("/nonexistent/folder/libtavrin_native.so")) {
      return "the missing library's path is wrong";
    }
    return {};
  });
}

TEST(FaultRecord, HoldsTheResultCodeTheEntryAndLinesUpToSixtyFour) {
  std::vector<std::string> seventy;
  for (int i = 0; i < 70; ++i) seventy.push_back("line " + std::to_string(i));
  const auto record = FaultRecord::lines("work posted to the drawing thread", -2147467259, seventy);
  const std::string text(record.begin(), record.end());
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 63);
  EXPECT_EQ(text.substr(0, text.find('\n')), "hresult -2147467259");
  EXPECT_NE(text.find("\nentry: work posted to the drawing thread\nline 0\n"), std::string::npos);
  EXPECT_EQ(text.substr(text.rfind('\n') + 1), "line 61");

  const auto bare = FaultRecord::lines("the core's stop did not return within 15 s", std::nullopt, {});
  EXPECT_EQ(std::string(bare.begin(), bare.end()), "entry: the core's stop did not return within 15 s");
}

TEST(BoundaryFault, EachCaseSaysItsSentence) {
  const std::vector<std::pair<BoundaryFault, std::string>> cases = {
      {fault::OnAnotherThread{"Send", 10, 11}, "Send was called on thread 11; the core was started on thread 10"},
      {fault::InsideACall{"Take"}, "Take was called while another call of the boundary was running"},
      {fault::AfterDispose{"Dispose"}, "Dispose was called after the boundary was disposed"},
      {fault::StartedTwice{}, "a core was started in a process that already made its one start"},
      {fault::MissingExport{"libtavrin_native.so", "tavrin_take"},
       "libtavrin_native.so does not export tavrin_take, which the boundary declares"},
      {fault::OnTheDrawingThread{"Wait"}, "Wait was called on the drawing thread"},
      {fault::LimitTooLong{1001, 1000}, "a wait of 1001 ms was asked; the library takes 1000 ms at most"},
      {fault::UnknownWaitAnswer{4}, "the library answered a wait for a place in the frame with 4"},
      {fault::OsFailure{"eventfd", 24}, "eventfd failed with the error 24"},
  };
  for (const auto& [fault, text] : cases) EXPECT_EQ(description(fault), text);
}

TEST(FramePlace, RefusesTheDrawingThreadFirstThenLongWaits) {
  NativeLibrary::look_in(stand_in_folder());
  ASSERT_FALSE(NativeLibrary::first_missing_export());
  const FramePlace place;
  EXPECT_EQ(refusal_of<fault::OnTheDrawingThread>([&] { place.wait(1001); }),
            fault::OnTheDrawingThread{"Wait"});
  std::thread([&] {
    EXPECT_EQ(refusal_of<fault::LimitTooLong>([&] { place.wait(1001); }), (fault::LimitTooLong{1001, 1000}));
    EXPECT_EQ(place.wait(1000), FramePlaceAnswer::Reached);
  }).join();
}

TEST(PureQuestion, AnswersOnAnyThreadAndRefusesOneAskedInsideAnother) {
  NativeLibrary::look_in(stand_in_folder());
  auto ask_version = [] {
    dw::ToCoreWriter writer;
    const auto question = writer.running_version();
    std::optional<std::string> version;
    PureQuestion::ask(question.bytes, [&](BatchBytes bytes) {
      auto answer = dw::DrawingWireDecoder::pure_answer(bytes, question.answer);
      if (answer) version = **answer;
    });
    return version;
  };
  EXPECT_EQ(ask_version(), "stand-in 1");

  std::optional<fault::InsideACall> nested;
  PureQuestion::ask({}, [&](BatchBytes) { nested = refusal_of<fault::InsideACall>([&] { ask_version(); }); });
  EXPECT_EQ(nested, fault::InsideACall{"Ask"});
  EXPECT_EQ(ask_version(), "stand-in 1") << "asking works again after the outer question returned";

  std::vector<std::thread> askers;
  std::atomic<int> answered{0};
  for (int i = 0; i < 4; ++i) {
    askers.emplace_back([&] {
      for (int j = 0; j < 50; ++j) {
        if (ask_version() == std::optional<std::string>("stand-in 1")) ++answered;
      }
    });
  }
  for (auto& asker : askers) asker.join();
  EXPECT_EQ(answered.load(), 200);
}

}  // namespace
}  // namespace tavrin::desktop::boundary
