// The installed program run as a person runs it: a scratch folder holding
// the program and a stand-in core library, real windows under Xvfb with a
// window manager, and a private session bus for the main instance.

#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool, Status) would break its templates.
#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/test_paths.h"

namespace {

namespace fs = std::filesystem;

struct Folder {
  fs::path path;
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "tavrin-program-XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~Folder() { fs::remove_all(path); }
};

// The program beside the stand-in library, as an install lays them out.
void lay_out(const fs::path& folder, bool with_library) {
  fs::copy_file(tavrin::test_support::required_environment("TAVRIN_WINDOWS_PROGRAM"), folder / "TavrinWindows");
  if (with_library) {
    fs::copy_file(fs::path(tavrin::test_support::required_environment("TAVRIN_CORE_STAND_IN")) / "libtavrin_native.so",
                  folder / "libtavrin_native.so");
  }
}

struct Launched {
  pid_t pid = -1;
  int standard_error = -1;
};

Launched launch(const fs::path& folder, const std::vector<std::string>& arguments,
                const std::map<std::string, std::string>& environment, bool close_standard_input = false) {
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
    dup2(pipe_fds[1], STDERR_FILENO);
    if (close_standard_input) close(STDIN_FILENO);
    const std::string program = (folder / "TavrinWindows").string();
    std::vector<char*> argv = {const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(pipe_fds[1]);
  return {pid, pipe_fds[0]};
}

std::string read_all(int fd) {
  std::string text;
  std::array<char, 4096> buffer{};
  ssize_t got = 0;
  while ((got = read(fd, buffer.data(), buffer.size())) > 0) text.append(buffer.data(), static_cast<std::size_t>(got));
  close(fd);
  return text;
}

int exit_status(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The stand-in's record, read line by line from a FIFO as it writes it.
class CallRecord {
 public:
  explicit CallRecord(const fs::path& path) : path_(path) {
    mkfifo(path.c_str(), 0600);
    // Read and write: the FIFO never reads as ended between the stand-in's lines.
    fd_ = open(path.c_str(), O_RDWR | O_CLOEXEC);
  }
  ~CallRecord() { close(fd_); }
  const fs::path& path() const { return path_; }
  // The next line that starts with the prefix; earlier lines are kept.
  std::string wait_for(const std::string& prefix) {
    for (;;) {
      for (const std::string& line : lines_) {
        if (line.rfind(prefix, 0) == 0) return line;
      }
      char c = 0;
      std::string line;
      while (read(fd_, &c, 1) == 1 && c != '\n') line += c;
      lines_.push_back(line);
    }
  }

 private:
  fs::path path_;
  int fd_ = -1;
  std::vector<std::string> lines_;
};

std::string run_tool(const std::string& command) {
  std::string text;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return text;
  std::array<char, 512> buffer{};
  while (fgets(buffer.data(), static_cast<int>(buffer.size()), pipe) != nullptr) text += buffer.data();
  pclose(pipe);
  return text;
}

// The window id of the first window titled "Tavrin", waited for.
unsigned long tavrin_window() {
  const std::string found = run_tool("xdotool search --sync --onlyvisible --name '^Tavrin$' 2>/dev/null");
  return std::stoul(found.substr(0, found.find('\n')));
}

// What the window manager sends when a person closes a window.
void close_window(unsigned long window) {
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
  XCloseDisplay(display);
}

TEST(TavrinWindowsProgram, LaunchModesThatStartNoProduct) {
  Folder folder;
  lay_out(folder.path, true);
  const fs::path record = folder.path / "record.txt";
  struct Case {
    std::vector<std::string> arguments;
    std::string standard_error;
    int code;
    std::string recorded;
  };
  const std::vector<Case> cases = {
      {{"-x", "a"}, "This build has no launch mode for the arguments: -x a\n", 2, ""},
      {{"----WindowsAppRuntimePushServer:z"}, "", 0, "push_start 1\n"},
      {{"-q", "----AppNotificationActivated:y", "----WindowsAppRuntimePushServer:z"}, "", 0, "push_start 1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    fs::remove(record);
    const Launched run = launch(folder.path, c.arguments, {{"TAVRIN_STAND_IN_LOG", record.string()}});
    EXPECT_EQ(read_all(run.standard_error), c.standard_error);
    EXPECT_EQ(exit_status(run.pid), c.code);
    std::string recorded;
    if (fs::exists(record)) {
      FILE* file = fopen(record.c_str(), "r");
      std::array<char, 256> line{};
      while (fgets(line.data(), static_cast<int>(line.size()), file) != nullptr) recorded += line.data();
      fclose(file);
    }
    EXPECT_EQ(recorded, c.recorded);
  }
}

TEST(TavrinWindowsProgram, TheProductStandsTakesAHandOverAndEndsWithItsWindow) {
  Folder folder;
  lay_out(folder.path, true);
  CallRecord record(folder.path / "record");
  const std::map<std::string, std::string> environment = {{"TAVRIN_STAND_IN_LOG", record.path().string()}};
  const Launched first = launch(folder.path, {"tavrin://first"}, environment, /*close_standard_input=*/true);

  const std::string start = record.wait_for("start ");
  const int wake_fd = std::stoi(start.substr(start.find("fd=") + 3));
  EXPECT_GE(wake_fd, 3) << "the wake took a standard descriptor's number: " << start;
  EXPECT_NE(start.find("message=32769"), std::string::npos) << start;

  // The main instance reads its own link once, after registering at the push service.
  EXPECT_EQ(record.wait_for("push_start "), "push_start 0");
  EXPECT_EQ(record.wait_for("send kind=13 text=tavrin://first"), "send kind=13 text=tavrin://first");

  const unsigned long window = tavrin_window();
  const std::string geometry = run_tool("xdotool getwindowgeometry " + std::to_string(window));
  EXPECT_NE(geometry.find("Geometry: 1200x800"), std::string::npos) << geometry;

  const Launched second = launch(folder.path, {"tavrin://pair?code=7"}, environment);
  const std::string said = read_all(second.standard_error);
  EXPECT_EQ(exit_status(second.pid), 0);
  EXPECT_EQ(said.substr(0, said.find('\n')), "second_launch_yielded") << said;
  EXPECT_EQ(record.wait_for("send kind=13 text=tavrin://pair"), "send kind=13 text=tavrin://pair?code=7");

  close_window(window);
  EXPECT_EQ(exit_status(first.pid), 0);
  EXPECT_EQ(record.wait_for("stop "), "stop 7");
  read_all(first.standard_error);
}

TEST(TavrinWindowsProgram, TheOsAskingTheProgramToEndEndsItInOrder) {
  Folder folder;
  lay_out(folder.path, true);
  CallRecord record(folder.path / "record");
  const Launched run = launch(folder.path, {}, {{"TAVRIN_STAND_IN_LOG", record.path().string()}});
  tavrin_window();
  kill(run.pid, SIGTERM);
  EXPECT_EQ(exit_status(run.pid), 0);
  EXPECT_EQ(record.wait_for("stop "), "stop 7");
  read_all(run.standard_error);
}

TEST(TavrinWindowsProgram, ACoreStopThatNeverReturnsEndsTheProcessAfterItsBound) {
  Folder folder;
  lay_out(folder.path, true);
  CallRecord record(folder.path / "record");
  const Launched run =
      launch(folder.path, {}, {{"TAVRIN_STAND_IN_LOG", record.path().string()}, {"TAVRIN_STAND_IN_STOP", "hangs"}});
  tavrin_window();
  kill(run.pid, SIGTERM);
  EXPECT_EQ(exit_status(run.pid), 7);
  EXPECT_EQ(record.wait_for("stop "), "stop hangs");
  // The core heard the fault before its log was waited for.
  EXPECT_EQ(record.wait_for("fault_record "), "fault_record entry: the core's stop did not return within 15 s");
  record.wait_for("log_wait");
  EXPECT_EQ(read_all(run.standard_error), "the core's stop did not return within 15 s\n");
}

TEST(TavrinWindowsProgram, ARefusedStartSaysWhyInWordsAndEndsWithOne) {
  struct Case {
    bool with_library;
    std::map<std::string, std::string> environment;
    std::string expected;  // "<folder>" stands for the scratch folder
  };
  const std::vector<Case> cases = {
      {true, {{"TAVRIN_STAND_IN_START", "refused"}}, "The core did not start: transport: no network\n"},
      {false, {}, "The app is incomplete: <folder>/libtavrin_native.so is missing.\n"},
  };
  for (const Case& c : cases) {
    Folder folder;
    lay_out(folder.path, c.with_library);
    std::string expected = c.expected;
    if (const auto at = expected.find("<folder>"); at != std::string::npos) {
      expected.replace(at, 8, folder.path.string());
    }
    const Launched run = launch(folder.path, {}, c.environment);
    close_window(tavrin_window());
    EXPECT_EQ(exit_status(run.pid), 1);
    EXPECT_EQ(read_all(run.standard_error), expected);
  }
}

}  // namespace
