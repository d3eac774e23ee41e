#pragma once

// The diagnostic log writer: one process-wide writer thread, "diagnostic log",
// that writes finished log lines to standard error in the order they were
// handed over. Callers never wait for the output: handing a line over is a
// locked append to a bounded queue (8192 lines; under a flood the oldest
// waiting line is dropped and the writer says how many it left out). Callers
// about to end the process can wait, within a bound, until what they handed
// over has been written.
//
// The writer is set up once, on the first logged line (waits never set it up).
// When no thread can be made, every line is written directly by its caller.
// Lines logged on the writer's own thread are written directly too, and waits
// on that thread return at once, so the writer never waits for itself.
//
// Any thread may use every operation. The process-wide log is never stopped:
// lines still queued when the process ends are lost unless someone waited.

#include "core/base/expected.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace tavrin::diagnostic_log {

// Where finished lines go. Called from any thread, possibly from several at
// once: each call writes the whole line as one unit, or nothing. A failed
// write is ignored; logging never fails towards its caller.
class LineSink {
 public:
  virtual ~LineSink() = default;
  virtual void write_line(std::string_view line) = 0;
};

// Writes each line to a stdio stream while holding the stream's own lock, so
// that lines of several threads never mix, then flushes it.
class StreamSink final : public LineSink {
 public:
  explicit StreamSink(std::FILE* stream) : stream_(stream) {}
  void write_line(std::string_view line) override;

 private:
  std::FILE* stream_;
};

// The clock of the waits. The real one is the monotonic clock; tests drive a
// manual one.
class WaitClock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  virtual ~WaitClock() = default;
  [[nodiscard]] virtual TimePoint now() const = 0;
  // Sleeps on `condition` (whose mutex `lock` holds) until it is notified or
  // `deadline` has passed on this clock. May return early; callers re-check.
  virtual void wait_until(std::condition_variable& condition, std::unique_lock<std::mutex>& lock,
                          TimePoint deadline) = 0;
};

class SteadyWaitClock final : public WaitClock {
 public:
  [[nodiscard]] TimePoint now() const override { return std::chrono::steady_clock::now(); }
  void wait_until(std::condition_variable& condition, std::unique_lock<std::mutex>& lock,
                  TimePoint deadline) override {
    condition.wait_until(lock, deadline);
  }
};

// Starts a thread that runs `body`, or says why the OS gave none.
using ThreadStarter = std::function<Expected<std::thread>(std::function<void()> body)>;

// The starter of real threads (std::thread); its failure carries the OS
// error's text.
[[nodiscard]] Expected<std::thread> start_os_thread(std::function<void()> body);

// One step of reading UTF-8 text: the code point at the front of `text` (which
// is not empty) and how many bytes it took. A byte sequence that is not
// well-formed UTF-8 reads as U+FFFD, one maximal ill-formed part at a time,
// the usual repair of broken text.
struct CodePointStep {
  char32_t code_point;
  std::size_t length;
};
[[nodiscard]] CodePointStep read_code_point(std::string_view text);

// True for the characters a log line never carries: the C0 and C1 controls
// (U+0000..U+001F, U+007F..U+009F) and the line and paragraph separators
// (U+2028, U+2029).
[[nodiscard]] constexpr bool breaks_a_line(char32_t c) {
  return c <= 0x1F || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

inline constexpr std::size_t max_queued_lines = 8192;
inline constexpr std::chrono::seconds log_and_wait_limit{30};
inline constexpr std::string_view writer_thread_name = "diagnostic log";

class DiagnosticLog {
 public:
  // A log over the given sink and wait clock; its writer thread starts on the
  // first logged line. Destroying it stops and joins that thread (queued lines
  // are dropped); the process-wide log is never destroyed.
  DiagnosticLog(std::shared_ptr<LineSink> sink, std::shared_ptr<WaitClock> clock,
                ThreadStarter start_thread = start_os_thread);
  ~DiagnosticLog();
  DiagnosticLog(const DiagnosticLog&) = delete;
  DiagnosticLog& operator=(const DiagnosticLog&) = delete;

  // The log of the process: standard error and the monotonic clock.
  [[nodiscard]] static DiagnosticLog& process_wide();

  // "tavrin ", the target unchanged, one space, the text with every character
  // that `breaks_a_line` replaced by one space, then a line feed. The line
  // carries no time. Ill-formed UTF-8 in the text becomes U+FFFD, so a line
  // is always UTF-8.
  [[nodiscard]] static std::string format_line(std::string_view target, std::string_view text);

  // Sets the writer up when that has not happened yet; a caller that finds
  // another thread setting it up waits for it. Runs once per log.
  void start();

  // Formats the line, sets the writer up when needed, then hands the line to
  // the writer thread, or writes it at once when there is no writer or the
  // caller is the writer. Never waits for the output.
  void log(std::string_view target, std::string_view text);

  // As `log`; a line handed to the writer is waited for, up to 30 seconds.
  void log_and_wait(std::string_view target, std::string_view text);

  // Writes a finished line at once on the calling thread.
  void write_directly(std::string_view line);

  // Queues a finished line for the writer and answers its sequence number
  // (1 for the first line, then one more for every line). Drops the oldest
  // waiting line when 8192 are waiting. Only for a log whose writer runs.
  std::uint64_t enqueue(std::string line);

  // Waits until the line numbered `sequence` was written or dropped, or until
  // `timeout` has passed; the caller learns nothing about which.
  void wait_through(std::uint64_t sequence, std::chrono::nanoseconds timeout);

  // Waits until every line queued before the call (by any thread) was written,
  // at most `timeout`. Returns at once when there is no writer or on the
  // writer's own thread.
  void wait_written(std::chrono::nanoseconds timeout);

  // As `wait_written` with the time left until `deadline` (none when it has
  // passed).
  void wait_written_until(WaitClock::TimePoint deadline);

  // True once the writer thread runs (it is never reported gone).
  [[nodiscard]] bool has_writer() const;
  [[nodiscard]] bool on_writer_thread() const;

 private:
  struct State;
  enum class Phase : std::uint8_t { not_started, running, no_writer };

  void set_up();
  static void run_writer(State& state, LineSink& sink);

  std::shared_ptr<LineSink> sink_;
  std::shared_ptr<WaitClock> clock_;
  ThreadStarter start_thread_;
  std::once_flag once_;
  // Written once inside `once_`, before `phase_` is published with release.
  std::shared_ptr<State> state_;
  std::thread writer_;
  std::thread::id writer_id_;
  std::atomic<Phase> phase_{Phase::not_started};
};

}  // namespace tavrin::diagnostic_log
