// The library seen only through its eight exports. Every case runs in a child
// process of its own: a process starts at most one core, and a boundary fault
// ends the process with exit code 7 after writing "tavrin fault <text>" to
// standard error and a crash record with the road "boundary".

#include <dlfcn.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "native/tavrin_native.h"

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
  void* library = dlopen(TAVRIN_NATIVE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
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
const Bytes kWindowMetrics = {0x83, 0x03, 0x00, 0x81, 0x03};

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
Outcome run_child(const std::function<int(const Api&)>& scenario) {
  char folder_template[] = "/tmp/tavrin-boundary-XXXXXX";
  const std::string data_home = mkdtemp(folder_template);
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
    api.stop(handle);
    return 0;
  });
  EXPECT_EQ(outcome.exit_code, 0) << outcome.error_output;
  EXPECT_NE(outcome.error_output.find("tavrin native entry panic_policy=true"), std::string::npos);
  EXPECT_NE(outcome.error_output.find("tavrin native update none reason=no_package"), std::string::npos);
  // The start says which store keeps the device-only secrets.
  EXPECT_NE(outcome.error_output.find("tavrin native device_only_secrets store="), std::string::npos);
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

struct FatalCase {
  const char* name;
  std::function<int(const Api&)> scenario;
  std::string fault;
  bool after_start;  // a crash record is written once the host start set its place
};

Bytes undecodable_launch_kind3() { return {0x83, 0x03, 0x00, 0x81, 0x03}; }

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
         const Bytes bytes = undecodable_launch_kind3();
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
      {"message whose handler is not built",
       [](const Api& api) {
         start_product(api);
         TavrinSlice slice{};
         api.send(&slice, 1, kWindowMetrics.data(), kWindowMetrics.size());
         return 0;
       },
       "tavrin_send does not take a message of kind 3", true},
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
