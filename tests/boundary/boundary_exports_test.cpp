// The library seen only through its eight exports. Every case runs in a child
// process of its own: a process starts at most one core, and a boundary fault
// ends the process with exit code 7 after writing "tavrin fault <text>" to
// standard error and a crash record with the road "boundary".

#include <dlfcn.h>
#include <signal.h>
#include <stdlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/native-strings/native_strings.h"
#include "native/tavrin_native.h"
#include "tests/support/test_paths.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Api {
  decltype(&tavrin_start) start;
  decltype(&tavrin_send) send;
  decltype(&tavrin_take) take;
  decltype(&tavrin_stop) stop;
  decltype(&tavrin_push_start) push_start;
  decltype(&tavrin_frame_place_wait) frame_place_wait;
  decltype(&tavrin_log_wait) log_wait;
  decltype(&tavrin_fault_record) fault_record;
};

Api load_api() {
  void* library = dlopen(tavrin::test_support::native_library_path().c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::fprintf(stderr, "dlopen: %s\n", dlerror());
    _exit(90);
  }
  auto bind = [library](const char* name) {
    void* symbol = dlsym(library, name);
    if (symbol == nullptr) _exit(91);
    return symbol;
  };
  return Api{
      reinterpret_cast<decltype(&tavrin_start)>(bind("tavrin_start")),
      reinterpret_cast<decltype(&tavrin_send)>(bind("tavrin_send")),
      reinterpret_cast<decltype(&tavrin_take)>(bind("tavrin_take")),
      reinterpret_cast<decltype(&tavrin_stop)>(bind("tavrin_stop")),
      reinterpret_cast<decltype(&tavrin_push_start)>(bind("tavrin_push_start")),
      reinterpret_cast<decltype(&tavrin_frame_place_wait)>(bind("tavrin_frame_place_wait")),
      reinterpret_cast<decltype(&tavrin_log_wait)>(bind("tavrin_log_wait")),
      reinterpret_cast<decltype(&tavrin_fault_record)>(bind("tavrin_fault_record")),
  };
}

Bytes slice_bytes(const TavrinSlice& slice) { return Bytes(slice.ptr, slice.ptr + slice.len); }

// [3, 0, [1, {0: wake fd, 1: wake message, 2: purpose, 3: 1}]].
Bytes launch(std::uint64_t wake_fd, std::uint64_t wake_message, std::uint8_t purpose = 0) {
  Bytes bytes = {0x83, 0x03, 0x00, 0x82, 0x01, 0xA4, 0x00};
  auto put_uint = [&bytes](std::uint64_t value) {
    if (value < 24) {
      bytes.push_back(static_cast<std::uint8_t>(value));
    } else if (value <= 0xFF) {
      bytes.insert(bytes.end(), {0x18, static_cast<std::uint8_t>(value)});
    } else if (value <= 0xFFFF) {
      bytes.insert(bytes.end(), {0x19, static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)});
    } else if (value <= 0xFFFFFFFF) {
      bytes.push_back(0x1A);
      for (int i = 3; i >= 0; --i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    } else {
      bytes.push_back(0x1B);
      for (int i = 7; i >= 0; --i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
  };
  put_uint(wake_fd);
  bytes.push_back(0x01);
  put_uint(wake_message);
  bytes.insert(bytes.end(), {0x02, purpose, 0x03, 0x01});
  return bytes;
}

const Bytes kRunningVersion = {0x83, 0x03, 0x00, 0x81, 0x18, 0xCC};
const Bytes kRunningVersionAnswer = {0x83, 0x03, 0x01, 0x82, 0x82, 0x18, 0xCC, 0x65,
                                     '1',  '.',  '1',  '.',  '2',  0x80};
const Bytes kPictureSideBound = {0x83, 0x03, 0x00, 0x81, 0x18, 0x71};
const Bytes kUserInput = {0x83, 0x03, 0x00, 0x81, 0x08};
const Bytes kEmptyBatch = {0x83, 0x03, 0x01, 0x82, 0xF6, 0x80};
const Bytes kNativeText = {0x83, 0x03, 0x00, 0x83, 0x0C, 0x61, 'k', 0x80};
const Bytes kUpdateCheck = {0x83, 0x03, 0x00, 0x81, 0x18, 0xBC};
const Bytes kUpdateInstall = {0x83, 0x03, 0x00, 0x83, 0x18, 0xBD, 0x00, 0x00};
// Kind 78 (an alert was answered): this build raises no alerts, so no
// handler takes it.
const Bytes kAlertAnswered = {0x83, 0x03, 0x00, 0x83, 0x18, 0x4E, 0x01, 0xF5};

Bytes f64(double value) {
  Bytes bytes = {0xFB};
  std::uint64_t bits;
  std::memcpy(&bits, &value, 8);
  for (int i = 7; i >= 0; --i) bytes.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
  return bytes;
}

// [3, 0, [kind, places ...]] for kinds of one or two bytes.
Bytes window_message(std::uint8_t kind, const std::vector<Bytes>& places) {
  Bytes bytes = {0x83, 0x03, 0x00, static_cast<std::uint8_t>(0x81 + places.size())};
  if (kind < 24) {
    bytes.push_back(kind);
  } else {
    bytes.insert(bytes.end(), {0x18, kind});
  }
  for (const Bytes& place : places) bytes.insert(bytes.end(), place.begin(), place.end());
  return bytes;
}

// {0: width, 1: height}
Bytes metrics(double width, double height) {
  Bytes bytes = {0xA2, 0x00};
  const Bytes w = f64(width);
  bytes.insert(bytes.end(), w.begin(), w.end());
  bytes.push_back(0x01);
  const Bytes h = f64(height);
  bytes.insert(bytes.end(), h.begin(), h.end());
  return bytes;
}

// The batch [3, 1, [[kind, value], []]] of an answer without messages.
Bytes answer_batch(std::uint8_t kind, const Bytes& value) {
  Bytes bytes = {0x83, 0x03, 0x01, 0x82, 0x82};
  if (kind < 24) {
    bytes.push_back(kind);
  } else {
    bytes.insert(bytes.end(), {0x18, kind});
  }
  bytes.insert(bytes.end(), value.begin(), value.end());
  bytes.push_back(0x80);
  return bytes;
}

int wake_fd() { return eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }

// Starts a product run and checks the launched outcome; answers the handle.
std::uint64_t start_product(const Api& api) {
  const Bytes bytes = launch(static_cast<std::uint64_t>(wake_fd()), 0x8001);
  TavrinSlice slice{};
  api.start(&slice, bytes.data(), bytes.size());
  const Bytes batch = slice_bytes(slice);
  // [3, 1, [[1, [0, 1, null, ms]], []]]
  const Bytes head = {0x83, 0x03, 0x01, 0x82, 0x82, 0x01, 0x84, 0x00, 0x01, 0xF6};
  if (batch.size() < head.size() + 2 || !std::equal(head.begin(), head.end(), batch.begin())) _exit(92);
  if (batch.back() != 0x80) _exit(93);
  return 1;
}

struct Outcome {
  int exit_code = -1;
  std::string error_output;
  std::string fault_record;  // the last-run-fault file, if written
};

// Runs `scenario` in a child process with its own app data folder; the child
// exits with the scenario's answer unless the library ends it first.
// A `last_run_fault` text is left in the app data folder first, as an earlier
// run would have.
Outcome run_child(const std::function<int(const Api&)>& scenario, const std::string& last_run_fault = "") {
  char folder_template[] = "/tmp/tavrin-boundary-XXXXXX";
  const std::string data_home = mkdtemp(folder_template);
  if (!last_run_fault.empty()) {
    std::filesystem::create_directories(data_home + "/tavrin-desktop");
    std::ofstream(data_home + "/tavrin-desktop/last-run-fault") << last_run_fault;
  }
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    close(pipe_fds[0]);
    dup2(pipe_fds[1], STDERR_FILENO);
    setenv("XDG_DATA_HOME", data_home.c_str(), 1);
    const Api api = load_api();
    _exit(scenario(api));
  }
  close(pipe_fds[1]);
  Outcome outcome;
  char buffer[4096];
  ssize_t got;
  while ((got = read(pipe_fds[0], buffer, sizeof buffer)) > 0) outcome.error_output.append(buffer, got);
  close(pipe_fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  outcome.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::ifstream record(data_home + "/tavrin-desktop/last-run-fault");
  if (record) {
    std::stringstream text;
    text << record.rdbuf();
    outcome.fault_record = text.str();
  }
  std::filesystem::remove_all(data_home);
  return outcome;
}

TEST(BoundaryExports, PureQuestionsBeforeDuringAndAfterTheCore) {
  const Outcome outcome = run_child([](const Api& api) {
    TavrinSlice slice{};
    api.send(&slice, 0, kRunningVersion.data(), kRunningVersion.size());
    if (slice_bytes(slice) != kRunningVersionAnswer) return 10;
    api.send(&slice, 77, kPictureSideBound.data(), kPictureSideBound.size());
    const Bytes bound = {0x83, 0x03, 0x01, 0x82, 0x82, 0x18, 0x71, 0x19, 0x10, 0x00, 0x80};
    if (slice_bytes(slice) != bound) return 11;
    const std::uint64_t handle = start_product(api);
    // Answered on another thread while the core runs.
    bool answered = false;
    std::thread([&] {
      TavrinSlice other{};
      api.send(&other, 0, kRunningVersion.data(), kRunningVersion.size());
      answered = slice_bytes(other) == kRunningVersionAnswer;
    }).join();
    if (!answered) return 12;
    api.stop(handle);
    api.send(&slice, 0, kRunningVersion.data(), kRunningVersion.size());
    return slice_bytes(slice) == kRunningVersionAnswer ? 0 : 13;
  });
  EXPECT_EQ(outcome.exit_code, 0) << outcome.error_output;
}

// The placement and picture questions are answered without a core, with a
// null handle: the worked modal card (a natural body of 300, head 50, foot 40
// makes a 390-high card) and the picture side ladder (9 asks for 10).
TEST(BoundaryExports, PlacementQuestionsWithANullHandle) {
  const Outcome outcome = run_child([](const Api& api) {
    TavrinSlice slice{};
    const Bytes side = {0x83, 0x03, 0x00, 0x82, 0x18, 0x70, 0x09};
    api.send(&slice, 0, side.data(), side.size());
    if (slice_bytes(slice) != answer_batch(112, {0x0A})) return 10;

    auto join = [](std::initializer_list<Bytes> parts) {
      Bytes out;
      for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
      return out;
    };
    auto frame = [&](double x, double y, double w, double h) { return join({{0x84}, f64(x), f64(y), f64(w), f64(h)}); };
    const Bytes card = join({{0x83, 0x03, 0x00, 0x85, 0x17}, {0x82}, f64(400), f64(1000), f64(50), {0x82, 0x00},
                             f64(300), f64(40)});
    api.send(&slice, 0, card.data(), card.size());
    const Bytes places = join({{0x84}, f64(390), frame(0, 0, 400, 50), frame(0, 50, 400, 300), frame(0, 350, 400, 40)});
    if (slice_bytes(slice) != answer_batch(23, places)) return 11;
    return 0;
  });
  EXPECT_EQ(outcome.exit_code, 0) << outcome.error_output;
}

TEST(BoundaryExports, SessionCallsOfARunningCore) {
  const Outcome outcome = run_child([](const Api& api) {
    const std::uint64_t handle = start_product(api);
    TavrinSlice slice{};
    api.take(&slice, handle);
    if (slice_bytes(slice) != kEmptyBatch) return 10;
    api.send(&slice, handle, kUserInput.data(), kUserInput.size());
    if (slice_bytes(slice) != kEmptyBatch) return 11;
    api.send(&slice, handle, kNativeText.data(), kNativeText.size());
    if (slice_bytes(slice) != Bytes({0x83, 0x03, 0x01, 0x82, 0x82, 0x0C, 0xF6, 0x80})) return 12;
    api.send(&slice, handle, kUpdateInstall.data(), kUpdateInstall.size());
    if (slice_bytes(slice) != Bytes({0x83, 0x03, 0x01, 0x82, 0x82, 0x18, 0xBD, 0x01, 0x80})) return 13;
    if (api.frame_place_wait(0) != 2) return 14;
    // A clock text of screen instance 7, which the core never handed out:
    // the empty text that never changes.
    const Bytes clock = {0x83, 0x03, 0x00, 0x83, 0x18, 0x76, 0x82, 0x01, 0x02, 0xA6, 0x00, 0x02, 0x01, 0x03,
                         0x02, 0xF5, 0x03, 0xFB, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0, 0x04, 0x61, 0x3C, 0x05, 0x61, 0x3E};
    const Bytes on_screen = [&] {
      Bytes bytes = clock;
      bytes[7] = 0x00;  // owner 0: an interpreter screen instance
      return bytes;
    }();
    api.send(&slice, handle, on_screen.data(), on_screen.size());
    if (slice_bytes(slice) != answer_batch(118, {0x82, 0x82, 0x00, 0x60, 0xF6})) return 15;
    api.stop(handle);
    return 0;
  });
  EXPECT_EQ(outcome.exit_code, 0) << outcome.error_output;
  EXPECT_NE(outcome.error_output.find("tavrin native entry panic_policy=true"), std::string::npos);
  EXPECT_NE(outcome.error_output.find("tavrin native update none reason=no_package"), std::string::npos);
  // The start says which store keeps the device-only secrets.
  EXPECT_NE(outcome.error_output.find("tavrin native device_only_secrets store="), std::string::npos);
}

// A CBOR text head and its bytes.
Bytes cbor_text(std::string_view text) {
  Bytes bytes;
  if (text.size() < 24) {
    bytes.push_back(static_cast<std::uint8_t>(0x60 + text.size()));
  } else if (text.size() <= 0xFF) {
    bytes.insert(bytes.end(), {0x78, static_cast<std::uint8_t>(text.size())});
  } else {
    bytes.insert(bytes.end(), {0x79, static_cast<std::uint8_t>(text.size() >> 8), static_cast<std::uint8_t>(text.size())});
  }
  bytes.insert(bytes.end(), text.begin(), text.end());
  return bytes;
}

// Kind 12 answers every key of the tables in the session's language, which
// follows the user's locale; arguments that do not fit the key answer none.
TEST(BoundaryExports, NativeTextAnswersInTheLanguageOfTheLocale) {
  using tavrin::native_strings::ArgumentKind;
  const char* locales[] = {"en_US.UTF-8", "ko_KR.UTF-8", "ja_JP.UTF-8", "tr_TR.UTF-8", "zh_TW.UTF-8"};
  for (std::uint8_t language = 0; language < 5; ++language) {
    const Outcome outcome = run_child([&](const Api& api) {
      unsetenv("LANGUAGE");
      unsetenv("LC_ALL");
      unsetenv("LC_MESSAGES");
      setenv("LANG", locales[language], 1);
      const std::uint64_t handle = start_product(api);
      TavrinSlice slice{};
      for (const auto& entry : tavrin::native_strings::table()) {
        std::vector<tavrin::native_strings::ArgumentValue> values;
        Bytes message = {0x83, 0x03, 0x00, 0x83, 0x0C};
        const Bytes key = cbor_text(entry.key);
        message.insert(message.end(), key.begin(), key.end());
        message.push_back(static_cast<std::uint8_t>(0x80 + entry.argument_count));
        for (const auto& argument : entry.argument_list()) {
          const Bytes value = argument.kind == ArgumentKind::text ? cbor_text("서울") : f64(2);
          message.insert(message.end(), value.begin(), value.end());
          if (argument.kind == ArgumentKind::text) {
            values.emplace_back(std::string("서울"));
          } else {
            values.emplace_back(std::int64_t{2});
          }
        }
        api.send(&slice, handle, message.data(), message.size());
        if (slice_bytes(slice) != answer_batch(12, cbor_text(tavrin::native_strings::text(
                                                       tavrin::native_strings::NativeTextId{
                                                           static_cast<tavrin::native_strings::NativeKey>(
                                                               &entry - tavrin::native_strings::table().data()),
                                                           values},
                                                       language)))) {
          std::fprintf(stderr, "wrong text for %.*s\n", static_cast<int>(entry.key.size()), entry.key.data());
          return 10;
        }
      }
      // A number where the key takes a text, and a key in other letter case.
      Bytes wrong = {0x83, 0x03, 0x00, 0x83, 0x0C};
      const Bytes ago = cbor_text("native.Feed.agoLong");
      wrong.insert(wrong.end(), ago.begin(), ago.end());
      wrong.push_back(0x82);
      for (const Bytes& value : {f64(5), f64(1)}) wrong.insert(wrong.end(), value.begin(), value.end());
      api.send(&slice, handle, wrong.data(), wrong.size());
      if (slice_bytes(slice) != answer_batch(12, {0xF6})) return 11;
      Bytes upper = {0x83, 0x03, 0x00, 0x83, 0x0C};
      const Bytes cancel = cbor_text("native.common.cancel");
      upper.insert(upper.end(), cancel.begin(), cancel.end());
      upper.push_back(0x80);
      api.send(&slice, handle, upper.data(), upper.size());
      if (slice_bytes(slice) != answer_batch(12, {0xF6})) return 12;
      api.stop(handle);
      return 0;
    });
    EXPECT_EQ(outcome.exit_code, 0) << locales[language] << "\n" << outcome.error_output;
    const char* tags[] = {"en", "ko", "ja", "tr", "zh-Hant"};
    EXPECT_NE(outcome.error_output.find(std::string("tavrin native app_language language=") + tags[language] +
                                        " source=device_language"),
              std::string::npos);
  }
}

// The lines of `text` that start with `prefix`, in order.
std::vector<std::string> lines_starting(const std::string& text, const std::string& prefix) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(prefix)) lines.push_back(line);
  }
  return lines;
}

TEST(BoundaryExports, WindowLifeThroughTheAppCore) {
  const Outcome outcome = run_child([](const Api& api) {
    const std::uint64_t handle = start_product(api);
    struct Step {
      Bytes message;
      Bytes batch;
    };
    const std::string not_a_length = "-1 is not a length: a length is finite and not negative";
    Bytes fault = {0x82, 0x01, 0x83, 0x00, 0x01, 0x78, static_cast<std::uint8_t>(not_a_length.size())};
    fault.insert(fault.end(), not_a_length.begin(), not_a_length.end());
    const std::vector<Step> steps = {
        // Window 5 opens (OS id 9) and is taken.
        {window_message(2, {{0x05}, {0x09}, metrics(800, 600)}), answer_batch(2, {0x81, 0x00})},
        // The same number again: the kernel does not take it.
        {window_message(2, {{0x05}, {0x09}, metrics(800, 600)}), answer_batch(2, {0x82, 0x01, 0x81, 0x01})},
        // Its metrics: a height of -1 is no length; then a good report.
        {window_message(3, {{0x05}, metrics(800, -1)}), answer_batch(3, fault)},
        {window_message(3, {{0x05}, metrics(1024, 768)}), answer_batch(3, {0x81, 0x00})},
        // No program runs in the kernel: no command, no default action, no tabs.
        {window_message(9, {{0x05}, {0x81, 0x00}}), answer_batch(9, {0xF4})},
        {window_message(10, {{0x05}, {0x82, 0x05, 0x02}}), answer_batch(10, {0xF4})},
        {window_message(11, {{0x05}, {0xF6}}), answer_batch(11, {0xF6})},
        {window_message(187, {{0x05}}), answer_batch(187, {0x80})},
        {window_message(196, {{0x05}, f64(320), {0xF5}}), kEmptyBatch},
        {window_message(5, {{0x05}}), kEmptyBatch},
        // Closed, the number can open again.
        {window_message(2, {{0x05}, {0x09}, metrics(800, 600)}), answer_batch(2, {0x81, 0x00})},
    };
    TavrinSlice slice{};
    for (std::size_t i = 0; i < steps.size(); ++i) {
      api.send(&slice, handle, steps[i].message.data(), steps[i].message.size());
      if (slice_bytes(slice) != steps[i].batch) return 20 + static_cast<int>(i);
    }
    const auto before = std::chrono::steady_clock::now();
    api.stop(handle);
    // Stop returns. Its 5 s budget is pinned on the manual clock by the app
    // core's stop tests; on the real clock of a loaded machine only an
    // overrun by far is a fault here.
    return std::chrono::steady_clock::now() - before < std::chrono::seconds(20) ? 0 : 10;
  });
  ASSERT_EQ(outcome.exit_code, 0) << outcome.error_output;
  const std::string& log = outcome.error_output;
  // The app core's lines, in order: its start, then its shutdown within stop.
  // Lines whose text ends in "elapsed_ms=" carry a duration after it.
  const std::vector<std::string> expected = {
      "tavrin core os_ports optional_empty slots=46,48,49,51",
      "tavrin core host os_text_scale 1",
      "tavrin core kernel_gate started",
      "tavrin core screen_data_waits started",
      "tavrin core picture_store started folder=images",
      "tavrin core root scope launch=no_account",
      "tavrin core core started tasks=2",
      "tavrin core push channel none",
      // Each open and close of window 5 changes the facts told to the
      // client runtime.
      "tavrin core host ScreenFacts { app_active: true, open_windows: 1, visible_windows: 0, session_locked: false, "
      "displays_asleep: false }",
      "tavrin core host ScreenFacts { app_active: true, open_windows: 0, visible_windows: 0, session_locked: false, "
      "displays_asleep: false }",
      "tavrin core host ScreenFacts { app_active: true, open_windows: 1, visible_windows: 0, session_locked: false, "
      "displays_asleep: false }",
      "tavrin core root scope released",
      // The two state watchers, and the pane width's save while it runs.
      "tavrin core core stopping tasks=",
      "tavrin core kernel stopped threads_left=0 elapsed_ms=",
      "tavrin core core ends protocol=ended room=ended tasks=ended elapsed_ms=",
      "tavrin core secure write=ended joint=dropped elapsed_ms=",
      "tavrin core core stopped tasks_left=0 elapsed_ms=",
      "tavrin core picture_store stopped",
      "tavrin core kernel_gate stopped listeners=0",
      "tavrin core screen_data_waits stopped",
  };
  const std::vector<std::string> core_lines = lines_starting(log, "tavrin core ");
  ASSERT_EQ(core_lines.size(), expected.size()) << log;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (expected[i].ends_with("tasks=")) {
      // A task count that depends on how far a save got, then the duration.
      EXPECT_TRUE(core_lines[i].starts_with(expected[i])) << core_lines[i];
      const std::string rest = core_lines[i].substr(expected[i].size());
      const auto gap = rest.find(" elapsed_ms=");
      EXPECT_TRUE(gap != std::string::npos && gap > 0 &&
                  rest.substr(0, gap).find_first_not_of("0123456789") == std::string::npos)
          << core_lines[i];
    } else if (expected[i].ends_with("elapsed_ms=")) {
      EXPECT_TRUE(core_lines[i].starts_with(expected[i])) << core_lines[i];
      const std::string ms = core_lines[i].substr(expected[i].size());
      EXPECT_TRUE(!ms.empty() && ms.find_first_not_of("0123456789") == std::string::npos) << core_lines[i];
    } else {
      EXPECT_EQ(core_lines[i], expected[i]);
    }
  }
  EXPECT_EQ(lines_starting(log, "tavrin native stopped threads_left=0"),
            std::vector<std::string>{"tavrin native stopped threads_left=0"});
  // The app core has stopped before the boundary says it stopped.
  EXPECT_LT(log.find("tavrin core core stopped tasks_left=0"), log.find("tavrin native stopped threads_left=0"));
  // The core started inside the start call, before its outcome was logged.
  EXPECT_LT(log.find("tavrin core core started tasks=2"), log.find("tavrin native update none reason=no_package"));
}

// An agent page stands under the desktop's number 1 and goes: its picture
// kinds are told, the asked one answers no picture (no account stands
// pictures), and its control presses reach the app core while the page
// stands; a press naming no standing page makes no call.
TEST(BoundaryExports, AgentPagesReachTheAppCoreUnderTheDesktopsNumber) {
  const Outcome outcome = run_child([](const Api& api) {
    const std::uint64_t handle = start_product(api);
    const Bytes place = {0xA1, 0x00, 0x00};  // {0: 0}
    const Bytes toggle = {0x81, 0x00};       // [0]
    struct Step {
      Bytes message;
      Bytes batch;
    };
    const std::vector<Step> steps = {
        // 178: number 1, blocks [], control path null; then 2 with a path.
        {window_message(178, {{0x01}, {0x80}, {0xF6}}), kEmptyBatch},
        {window_message(178, {{0x02}, {0x80}, cbor_text("sheets/a")}), kEmptyBatch},
        {window_message(180, {{0x01}, place}), kEmptyBatch},
        {window_message(181, {{0x01}, place}), answer_batch(181, {0xF6})},
        {window_message(182, {{0x01}, place}), kEmptyBatch},
        {window_message(191, {{0x01}, cbor_text("t"), toggle}), kEmptyBatch},
        {window_message(191, {{0x02}, cbor_text("t"), toggle}), kEmptyBatch},
        {window_message(191, {{0x09}, cbor_text("t"), toggle}), kEmptyBatch},
        {window_message(179, {{0x01}}), kEmptyBatch},
        {window_message(179, {{0x01}}), kEmptyBatch},
        {window_message(191, {{0x01}, cbor_text("t"), toggle}), kEmptyBatch},
        {window_message(181, {{0x01}, place}), answer_batch(181, {0xF6})},
    };
    TavrinSlice slice{};
    for (std::size_t i = 0; i < steps.size(); ++i) {
      api.send(&slice, handle, steps[i].message.data(), steps[i].message.size());
      if (slice_bytes(slice) != steps[i].batch) return 20 + static_cast<int>(i);
    }
    api.stop(handle);
    return 0;
  });
  ASSERT_EQ(outcome.exit_code, 0) << outcome.error_output;
  EXPECT_EQ(lines_starting(outcome.error_output, "tavrin core agent_page "),
            (std::vector<std::string>{"tavrin core agent_page control answer=no path",
                                      "tavrin core agent_page control answer=no account"}));
}

// The messages the desktop sends from its first window, in its order, are
// all taken: nothing ends the process, each asked kind gets its answer, and
// the window place settled is the one the next question gets.
TEST(BoundaryExports, TheDesktopsOpeningRunsThrough) {
  const Outcome outcome = run_child([](const Api& api) {
    const std::uint64_t handle = start_product(api);
    const Bytes arrangement = {0x43, 'd', 'p', '1'};
    Bytes bounds = {0x84};
    for (const double number : {-1280.0, 40.0, 1024.0, 700.0}) {
      const Bytes place = f64(number);
      bounds.insert(bounds.end(), place.begin(), place.end());
    }
    Bytes kept_place = {0x82};
    kept_place.insert(kept_place.end(), bounds.begin(), bounds.end());
    kept_place.push_back(0xF4);
    const Bytes link = {0x6F, 't', 'a', 'v', 'r', 'i', 'n', ':', '/', '/', 'c', 'h', 'a', 't', '/', '5'};
    struct Step {
      Bytes message;
      Bytes batch;
    };
    const std::vector<Step> steps = {
        {window_message(25, {arrangement}), answer_batch(25, {0xF6})},
        {window_message(2, {{0x01}, {0x09}, metrics(1024, 700)}), answer_batch(2, {0x81, 0x00})},
        {window_message(4, {{0x01}, {0xF5}}), kEmptyBatch},
        {window_message(27, {{0x01}, {0xF5}}), kEmptyBatch},
        {window_message(6, {{0x00}}), kEmptyBatch},
        {window_message(7, {{0x01}, {0x81, 0x05}}), kEmptyBatch},
        {window_message(7, {{0x01}, {0x80}}), kEmptyBatch},
        {window_message(29, {{0x01}, {0xF5}}), answer_batch(29, {0xF4})},
        {window_message(26, {arrangement, bounds, {0xF4}}), kEmptyBatch},
        {window_message(25, {arrangement}), answer_batch(25, kept_place)},
        // A chat link is held for the program ([1, [2]]); a link to no
        // place of the app is unread ([1, [0]]).
        {window_message(13, {link}), answer_batch(13, {0x82, 0x01, 0x81, 0x02})},
        {window_message(13, {cbor_text("tavrin://nowhere")}), answer_batch(13, {0x82, 0x01, 0x81, 0x00})},
        // An answer to an alert nobody waits for is dropped.
        {kAlertAnswered, kEmptyBatch},
        {window_message(6, {{0x01}}), kEmptyBatch},
        {window_message(4, {{0x01}, {0xF4}}), kEmptyBatch},
        {window_message(5, {{0x01}}), kEmptyBatch},
    };
    TavrinSlice slice{};
    for (std::size_t i = 0; i < steps.size(); ++i) {
      api.send(&slice, handle, steps[i].message.data(), steps[i].message.size());
      if (slice_bytes(slice) != steps[i].batch) return 20 + static_cast<int>(i);
    }
    api.take(&slice, handle);
    if (slice_bytes(slice) != kEmptyBatch) return 11;
    api.stop(handle);
    return 0;
  });
  ASSERT_EQ(outcome.exit_code, 0) << outcome.error_output;
  const std::string& log = outcome.error_output;
  for (const char* line :
       {"tavrin core host presence away", "tavrin core host scene_phase background", "tavrin core link held",
        "tavrin core link unread",
        "tavrin native capture_exclusion supported=false", "tavrin core kernel_gate stopped listeners=0",
        "tavrin native window_alerts answer not_waiting request=", "tavrin core os_ports optional_empty slots=46,48,49,51",
        "tavrin native stopped threads_left=0"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  }
  EXPECT_EQ(log.find("tavrin fault"), std::string::npos) << log;
}

// The OS observation's reports reach the app core at the desktop's next
// take: logind (a mock on the test's private system bus) announces the
// computer's sleep, the report wakes the desktop, and the take hands it over.
TEST(BoundaryExports, HostReportsReachTheAppCoreAtTheTake) {
  const Outcome outcome = run_child([](const Api& api) {
    const int wake = wake_fd();
    const Bytes bytes = launch(static_cast<std::uint64_t>(wake), 0x8001);
    TavrinSlice slice{};
    api.start(&slice, bytes.data(), bytes.size());
    const std::uint64_t handle = 1;
    api.take(&slice, handle);
    if (std::system("gdbus call --system -d org.freedesktop.login1 -o /org/freedesktop/login1 "
                    "-m org.freedesktop.DBus.Mock.EmitSignal org.freedesktop.login1.Manager PrepareForSleep b "
                    "'[<true>]' >/dev/null") != 0) {
      return 10;
    }
    // Every wake is answered with a take, until the desktop stays unwoken
    // for a second.
    for (int round = 0; round < 10; ++round) {
      pollfd ready{wake, POLLIN, 0};
      if (poll(&ready, 1, 1000) != 1) break;
      std::uint64_t count = 0;
      if (read(wake, &count, sizeof count) < 0) return 11;
      api.take(&slice, handle);
    }
    api.stop(handle);
    return 0;
  });
  ASSERT_EQ(outcome.exit_code, 0) << outcome.error_output;
  for (const char* line : {"tavrin native os_observation started session_bus=true system_bus=true",
                           "tavrin native report will_sleep\n", "tavrin core host will_sleep\n",
                           // The client runtime prepared for the sleep: no call
                           // to hang up, no uploader to flush.
                           "tavrin core host sleep_prepared hang_up=settled files=left\n"}) {
    EXPECT_NE(outcome.error_output.find(line), std::string::npos) << line << "\n" << outcome.error_output;
  }
}

TEST(BoundaryExports, LargestWakeMessageIsAccepted) {
  const Outcome outcome = run_child([](const Api& api) {
    const Bytes bytes = launch(static_cast<std::uint64_t>(wake_fd()), 4294967295u);
    TavrinSlice slice{};
    api.start(&slice, bytes.data(), bytes.size());
    return slice_bytes(slice).size() > 10 && slice.ptr[6] == 0x84 ? 0 : 10;
  });
  EXPECT_EQ(outcome.exit_code, 0) << outcome.error_output;
}

TEST(BoundaryExports, RefusedCaptureRun) {
  const Outcome outcome = run_child([](const Api& api) {
    const Bytes bytes = launch(static_cast<std::uint64_t>(wake_fd()), 0x8001, 1);
    TavrinSlice slice{};
    api.start(&slice, bytes.data(), bytes.size());
    const std::string text = "a release build does not read the frame registry";
    Bytes expected = {0x83, 0x03, 0x01, 0x82, 0x82, 0x01, 0x82, 0x01, 0x82, 0x02, 0x82, 0x02, 0x78,
                      static_cast<std::uint8_t>(text.size())};
    expected.insert(expected.end(), text.begin(), text.end());
    expected.push_back(0x80);
    if (slice_bytes(slice) != expected) return 10;
    api.stop(1);  // from the starting thread: returns
    return 0;
  });
  EXPECT_EQ(outcome.exit_code, 0) << outcome.error_output;
  EXPECT_NE(outcome.error_output.find(
                "tavrin native start refused capture_registry: a release build does not read the frame registry"),
            std::string::npos)
      << outcome.error_output;
}

TEST(BoundaryExports, FaultRecordOfTheDrawingPart) {
  const Outcome outcome = run_child([](const Api& api) {
    start_product(api);
    const std::string lines = "hresult -5\nfirst line\r\nsecond";
    api.fault_record(reinterpret_cast<const std::uint8_t*>(lines.data()), lines.size());
    api.log_wait();
    return 0;
  });
  EXPECT_EQ(outcome.exit_code, 0) << outcome.error_output;
  EXPECT_NE(outcome.fault_record.find("road: drawing part\nnumber: -5\nstack:\nfirst line\nsecond\nend of record\n"),
            std::string::npos)
      << outcome.fault_record;
}

// The next start reads the earlier run's record, hands it to the app core and
// removes it.
TEST(BoundaryExports, TheEarlierRunsRecordReachesTheAppCore) {
  const std::string record =
      "tavrin-last-run-end 1\nkind: crash\napp_build: 1.1.2\nos_version: Linux\nroad: panic\nstack:\n"
      "core/src/x.rs\nend of record\n";
  const Outcome outcome = run_child(
      [](const Api& api) {
        api.stop(start_product(api));
        return 0;
      },
      record);
  ASSERT_EQ(outcome.exit_code, 0) << outcome.error_output;
  EXPECT_NE(outcome.error_output.find("tavrin core app_diagnostic kind=crash"), std::string::npos)
      << outcome.error_output;
  EXPECT_EQ(outcome.fault_record, "");
}

// A fatal signal after the start leaves a record naming the signal.
TEST(BoundaryExports, AFatalSignalLeavesARecord) {
  const Outcome outcome = run_child([](const Api& api) {
    start_product(api);
    ::raise(SIGSEGV);
    return 0;
  });
  EXPECT_EQ(outcome.exit_code, 128 + SIGSEGV) << outcome.error_output;
  EXPECT_NE(outcome.fault_record.find("road: unhandled exception\nnumber: 11\nstack:\n"), std::string::npos)
      << outcome.fault_record;
  EXPECT_NE(outcome.fault_record.find("libtavrin_native.so+0x"), std::string::npos) << outcome.fault_record;
  EXPECT_TRUE(outcome.fault_record.ends_with("end of record\n")) << outcome.fault_record;
}

struct FatalCase {
  const char* name;
  std::function<int(const Api&)> scenario;
  std::string fault;
  bool after_start;  // a crash record is written once the host start set its place
};

// A well-formed window metrics message (kind 3), which only `tavrin_send` takes.
Bytes window_metrics_kind3() { return window_message(3, {{0x01}, metrics(1, 1)}); }

TEST(BoundaryExports, FatalMisuseEndsTheProcessWithCodeSeven) {
  const std::vector<FatalCase> cases = {
      {"empty message",
       [](const Api& api) {
         TavrinSlice slice{};
         api.send(&slice, 0, nullptr, 0);
         return 0;
       },
       "tavrin_send was given bytes that do not decode: the byte string ends inside a value", false},
      {"start with kind 3",
       [](const Api& api) {
         const Bytes bytes = window_metrics_kind3();
         TavrinSlice slice{};
         api.start(&slice, bytes.data(), bytes.size());
         return 0;
       },
       "tavrin_start does not take a message of kind 3", false},
      {"wake message 2^32",
       [](const Api& api) {
         const Bytes bytes = launch(static_cast<std::uint64_t>(wake_fd()), 4294967296u);
         TavrinSlice slice{};
         api.start(&slice, bytes.data(), bytes.size());
         return 0;
       },
       "tavrin_start was given a launch whose wake cannot be posted: the wake message 4294967296 is not a "
       "window message",
       false},
      {"wake window 0",
       [](const Api& api) {
         const Bytes bytes = launch(0, 0x8001);
         TavrinSlice slice{};
         api.start(&slice, bytes.data(), bytes.size());
         return 0;
       },
       "tavrin_start was given bytes that do not decode: expected the value of a pointer, which is not zero at "
       "byte 7",
       false},
      {"second start",
       [](const Api& api) {
         start_product(api);
         start_product(api);
         return 0;
       },
       "tavrin_start in a process that already started its core", true},
      {"start after stop",
       [](const Api& api) {
         api.stop(start_product(api));
         start_product(api);
         return 0;
       },
       "tavrin_start in a process that already started its core", true},
      {"foreign handle",
       [](const Api& api) {
         start_product(api);
         TavrinSlice slice{};
         api.send(&slice, 2, kUserInput.data(), kUserInput.size());
         return 0;
       },
       "tavrin_send was given 2, which is not the running core's handle", true},
      {"wrong thread",
       [](const Api& api) {
         start_product(api);
         std::thread([&] {
           TavrinSlice slice{};
           api.send(&slice, 1, kUserInput.data(), kUserInput.size());
         }).join();
         return 0;
       },
       "tavrin_send was called on a thread that is not the drawing thread", true},
      {"take after stop",
       [](const Api& api) {
         api.stop(start_product(api));
         TavrinSlice slice{};
         api.take(&slice, 1);
         return 0;
       },
       "tavrin_take was given 1, which is not the running core's handle", true},
      {"native text before start",
       [](const Api& api) {
         TavrinSlice slice{};
         api.send(&slice, 0, kNativeText.data(), kNativeText.size());
         return 0;
       },
       "tavrin_send was given 0, which is not the running core's handle", false},
      {"launch through send",
       [](const Api& api) {
         start_product(api);
         const Bytes bytes = launch(static_cast<std::uint64_t>(wake_fd()), 0x8001);
         TavrinSlice slice{};
         api.send(&slice, 1, bytes.data(), bytes.size());
         return 0;
       },
       "tavrin_send does not take a message of kind 1", true},
      {"updater command without updater",
       [](const Api& api) {
         start_product(api);
         TavrinSlice slice{};
         api.send(&slice, 1, kUpdateCheck.data(), kUpdateCheck.size());
         return 0;
       },
       "tavrin_send was given the updater's command of kind 188 in a process that started no updater", true},
      {"refused start, take from the starting thread",
       [](const Api& api) {
         const Bytes bytes = launch(static_cast<std::uint64_t>(wake_fd()), 0x8001, 1);
         TavrinSlice slice{};
         api.start(&slice, bytes.data(), bytes.size());
         api.take(&slice, 1);
         return 0;
       },
       "tavrin_take was given 1, which is not the running core's handle", false},
      {"refused start, take from another thread",
       [](const Api& api) {
         const Bytes bytes = launch(static_cast<std::uint64_t>(wake_fd()), 0x8001, 1);
         TavrinSlice slice{};
         api.start(&slice, bytes.data(), bytes.size());
         std::thread([&] { api.take(&slice, 1); }).join();
         return 0;
       },
       "tavrin_take was called on a thread that is not the drawing thread", false},
      {"push start mode 3", [](const Api& api) { api.push_start(3); return 0; },
       "tavrin_push_start was given 3, which names no start of a process", false},
      {"frame place limit 1001", [](const Api& api) { api.frame_place_wait(1001); return 0; },
       "tavrin_frame_place_wait was given a limit of 1001 ms: one call waits 1000 ms at most", false},
      {"frame place limit -1", [](const Api& api) { api.frame_place_wait(-1); return 0; },
       "tavrin_frame_place_wait was given a limit of 4294967295 ms: one call waits 1000 ms at most", false},
      {"a capture run's question in a product run",
       [](const Api& api) {
         start_product(api);
         const Bytes question = window_message(110, {});
         TavrinSlice slice{};
         api.send(&slice, 1, question.data(), question.size());
         return 0;
       },
       "tavrin_send does not take a message of kind 110", true},
      {"a picture hold that was never given",
       [](const Api& api) {
         start_product(api);
         const Bytes released = window_message(116, {{0x01}});
         TavrinSlice slice{};
         api.send(&slice, 1, released.data(), released.size());
         return 0;
       },
       "picture_released names the hold 1, which was never given", true},
      {"capture exclusion of a window that is not open",
       [](const Api& api) {
         start_product(api);
         const Bytes exclusion = window_message(29, {{0x03}, {0xF5}});
         TavrinSlice slice{};
         api.send(&slice, 1, exclusion.data(), exclusion.size());
         return 0;
       },
       "a message of kind 29 asks for the capture exclusion of window 3, which is not open", true},
      {"window message from another thread",
       [](const Api& api) {
         start_product(api);
         const Bytes closed = window_message(5, {{0x01}});
         std::thread([&] {
           TavrinSlice slice{};
           api.send(&slice, 1, closed.data(), closed.size());
         }).join();
         return 0;
       },
       "tavrin_send was called on a thread that is not the drawing thread", true},
      {"stop from another thread",
       [](const Api& api) {
         start_product(api);
         std::thread([&] { api.stop(1); }).join();
         return 0;
       },
       "tavrin_stop was called on a thread that is not the drawing thread", true},
  };
  for (const FatalCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = run_child(c.scenario);
    EXPECT_EQ(outcome.exit_code, 7) << outcome.error_output;
    EXPECT_NE(outcome.error_output.find("tavrin fault " + c.fault + "\n"), std::string::npos)
        << outcome.error_output;
    if (c.after_start) {
      EXPECT_NE(outcome.fault_record.find("kind: crash\n"), std::string::npos) << outcome.fault_record;
      EXPECT_NE(outcome.fault_record.find("road: boundary\nstack:\nend of record\n"), std::string::npos)
          << outcome.fault_record;
    }
  }
}

}  // namespace
