#include "core/base/log_writer.h"

#include "core/base/thread_name.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <latch>
#include <map>
#include <sstream>
#include <vector>

namespace tavrin::diagnostic_log {
namespace {

using namespace std::chrono_literals;

// A wait clock that moves only when the test advances it. A waiter registers
// (while it still holds the log's mutex) before it sleeps, so an advance that
// notifies under that mutex can never be missed.
class ManualWaitClock final : public WaitClock {
 public:
  [[nodiscard]] TimePoint now() const override {
    std::lock_guard held(mutex_);
    return now_;
  }

  void wait_until(std::condition_variable& condition, std::unique_lock<std::mutex>& lock,
                  TimePoint deadline) override {
    {
      std::lock_guard held(mutex_);
      if (now_ >= deadline) return;
      waiters_.push_back({&condition, lock.mutex()});
      ++sleeps_;
      changed_.notify_all();
    }
    condition.wait(lock);
    std::lock_guard held(mutex_);
    waiters_.erase(std::find(waiters_.begin(), waiters_.end(), Waiter{&condition, lock.mutex()}));
  }

  void advance(std::chrono::nanoseconds step) {
    std::vector<Waiter> to_wake;
    {
      std::lock_guard held(mutex_);
      now_ += step;
      to_wake = waiters_;
    }
    for (const Waiter& waiter : to_wake) {
      std::lock_guard held(*waiter.mutex);
      waiter.condition->notify_all();
    }
  }

  // Blocks until waiters went to sleep `count` times in all.
  void await_sleeps(int count) {
    std::unique_lock held(mutex_);
    changed_.wait(held, [&] { return sleeps_ >= count; });
  }

  [[nodiscard]] int sleeps() const {
    std::lock_guard held(mutex_);
    return sleeps_;
  }

 private:
  struct Waiter {
    std::condition_variable* condition;
    std::mutex* mutex;
    friend bool operator==(const Waiter&, const Waiter&) = default;
  };

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  TimePoint now_{};
  std::vector<Waiter> waiters_;
  int sleeps_ = 0;
};

// Keeps every line with the name of the thread that wrote it. Can hold the
// writer inside the write of a chosen line, before it is kept, until released,
// and can run a probe on the writing thread before a chosen line is kept.
class CapturingSink final : public LineSink {
 public:
  struct Written {
    std::string line;
    std::string thread;
  };

  void write_line(std::string_view line) override {
    std::function<void()> probe;
    {
      std::unique_lock held(mutex_);
      if (!probe_on_.empty() && line.find(probe_on_) != std::string_view::npos) {
        probe = std::move(probe_);
        probe_on_.clear();
      }
    }
    if (probe) probe();
    std::unique_lock held(mutex_);
    if (!hold_on_.empty() && line.find(hold_on_) != std::string_view::npos) {
      hold_on_.clear();
      holding_ = true;
      changed_.notify_all();
      changed_.wait(held, [&] { return !holding_; });
    }
    written_.push_back({std::string(line), base::current_thread_name()});
  }

  void hold_on(std::string part) {
    std::lock_guard held(mutex_);
    hold_on_ = std::move(part);
  }
  void await_holding() {
    std::unique_lock held(mutex_);
    changed_.wait(held, [&] { return holding_; });
  }
  void release() {
    std::lock_guard held(mutex_);
    holding_ = false;
    changed_.notify_all();
  }
  void probe_on(std::string part, std::function<void()> probe) {
    std::lock_guard held(mutex_);
    probe_on_ = std::move(part);
    probe_ = std::move(probe);
  }

  [[nodiscard]] std::vector<Written> written() const {
    std::lock_guard held(mutex_);
    return written_;
  }
  [[nodiscard]] std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (const Written& w : written()) out.push_back(w.line);
    return out;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Written> written_;
  std::string hold_on_;
  bool holding_ = false;
  std::string probe_on_;
  std::function<void()> probe_;
};

Expected<std::thread> refuse_thread(std::function<void()>) {
  return fail("no_thread", "Resource temporarily unavailable");
}

std::string line_of(std::string_view target, std::string_view text) {
  return "tavrin " + std::string(target) + " " + std::string(text) + "\n";
}

struct FormatCase {
  std::string_view name;
  std::string target;
  std::string text;
  std::string line;
};

TEST(FormatLine, ReplacesEveryLineBreakingCharacterWithOneSpace) {
  const std::string fffd = "\xEF\xBF\xBD";
  const std::vector<FormatCase> cases = {
      {"three letters with a line feed and a tab", "native", "a\nb\tc", "tavrin native a b c\n"},
      {"empty text", "native", "", "tavrin native \n"},
      {"two adjacent controls give two spaces", "core", "a\r\nb", "tavrin core a  b\n"},
      {"NUL", "native", std::string("a\0b", 3), "tavrin native a b\n"},
      {"U+001F and U+007F", "native", "a\x1f\x7f" "b", "tavrin native a  b\n"},
      {"U+0080, U+0085 and U+009F as UTF-8", "native", "\xC2\x80\xC2\x85\xC2\x9F",
       "tavrin native    \n"},
      {"U+00A0 stays", "native", "a\xC2\xA0" "b", "tavrin native a\xC2\xA0" "b\n"},
      {"U+2028 and U+2029", "native", "a\xE2\x80\xA8" "b\xE2\x80\xA9", "tavrin native a b \n"},
      {"U+2027 and U+202A stay", "native", "\xE2\x80\xA7\xE2\x80\xAA",
       "tavrin native \xE2\x80\xA7\xE2\x80\xAA\n"},
      {"a character outside the BMP stays", "native", "\xF0\x9F\x98\x80",
       "tavrin native \xF0\x9F\x98\x80\n"},
      {"the target is not cleaned", "a\nb", "c", "tavrin a\nb c\n"},
      {"a stray byte reads as U+FFFD", "native", "a\xFF" "b", "tavrin native a" + fffd + "b\n"},
      {"a cut sequence reads as one U+FFFD", "native", "\xE2\x80x",
       "tavrin native " + fffd + "x\n"},
      {"a cut sequence at the end", "native", "x\xE2\x80", "tavrin native x" + fffd + "\n"},
      {"an overlong line feed is no line feed", "native", "\xC0\x8A",
       "tavrin native " + fffd + fffd + "\n"},
      {"an overlong U+0085 is no control", "native", "\xE0\x82\x85",
       "tavrin native " + fffd + fffd + fffd + "\n"},
      {"a surrogate reads as three U+FFFD", "native", "\xED\xA0\x80",
       "tavrin native " + fffd + fffd + fffd + "\n"},
      {"above U+10FFFF", "native", "\xF4\x90\x80\x80",
       "tavrin native " + fffd + fffd + fffd + fffd + "\n"},
      {"U+FFFD itself stays", "native", fffd, "tavrin native " + fffd + "\n"},
  };
  for (const FormatCase& c : cases) {
    EXPECT_EQ(DiagnosticLog::format_line(c.target, c.text), c.line) << c.name;
  }
}

TEST(ReadCodePoint, ReadsWellFormedSequencesWhole) {
  EXPECT_EQ(read_code_point("\x7f").code_point, 0x7Fu);
  EXPECT_EQ(read_code_point("\xC2\x85").code_point, 0x85u);
  EXPECT_EQ(read_code_point("\xE2\x80\xA8").code_point, 0x2028u);
  const CodePointStep emoji = read_code_point("\xF0\x9F\x98\x80");
  EXPECT_EQ(emoji.code_point, 0x1F600u);
  EXPECT_EQ(emoji.length, 4u);
  EXPECT_EQ(read_code_point("\xF4\x8F\xBF\xBF").code_point, 0x10FFFFu);
}

TEST(DiagnosticLog, WithoutAWriterEveryLineIsWrittenAtOnceByItsCaller) {
  auto sink = std::make_shared<CapturingSink>();
  auto clock = std::make_shared<ManualWaitClock>();
  DiagnosticLog log(sink, clock, refuse_thread);

  log.log("native", "first");
  EXPECT_FALSE(log.has_writer());
  log.log_and_wait("panic", "second");
  log.wait_written(1h);
  log.wait_written_until(clock->now() + 1h);

  const std::vector<CapturingSink::Written> written = sink->written();
  ASSERT_EQ(written.size(), 3u);
  EXPECT_EQ(written[0].line,
            line_of("native", "diagnostic_log no_thread Resource temporarily unavailable"));
  EXPECT_EQ(written[1].line, line_of("native", "first"));
  EXPECT_EQ(written[2].line, line_of("panic", "second"));
  for (const auto& w : written) EXPECT_EQ(w.thread, base::current_thread_name());
  EXPECT_EQ(clock->sleeps(), 0);
}

TEST(DiagnosticLog, WaitsBeforeAnyLineReturnAtOnceAndStartNothing) {
  auto sink = std::make_shared<CapturingSink>();
  auto clock = std::make_shared<ManualWaitClock>();
  int starts = 0;
  DiagnosticLog log(sink, clock, [&](std::function<void()> body) {
    ++starts;
    return start_os_thread(std::move(body));
  });
  log.wait_written(1h);
  log.wait_written_until(clock->now() + 1h);
  EXPECT_EQ(starts, 0);
  EXPECT_FALSE(log.has_writer());
  EXPECT_TRUE(sink->written().empty());
}

TEST(DiagnosticLog, TheWriterThreadWritesLinesInOrder) {
  auto sink = std::make_shared<CapturingSink>();
  DiagnosticLog log(sink, std::make_shared<SteadyWaitClock>());
  log.log("native", "one");
  log.log("core", "two\nlines");
  log.log_and_wait("fault", "three");
  log.wait_written(60s);

  EXPECT_TRUE(log.has_writer());
  EXPECT_FALSE(log.on_writer_thread());
  const std::vector<CapturingSink::Written> written = sink->written();
  ASSERT_EQ(written.size(), 3u);
  EXPECT_EQ(written[0].line, line_of("native", "one"));
  EXPECT_EQ(written[1].line, line_of("core", "two lines"));
  EXPECT_EQ(written[2].line, line_of("fault", "three"));
  for (const auto& w : written) EXPECT_EQ(w.thread, writer_thread_name);
}

TEST(DiagnosticLog, OnTheWritersOwnThreadLinesAreWrittenDirectlyAndWaitsReturnAtOnce) {
  auto sink = std::make_shared<CapturingSink>();
  auto clock = std::make_shared<ManualWaitClock>();
  DiagnosticLog log(sink, clock);
  bool on_writer = false;
  // With a clock that never moves, any wait on the writer thread would hang
  // this test forever.
  sink->probe_on("probe", [&] {
    on_writer = log.on_writer_thread();
    log.wait_written(1h);
    log.wait_written_until(clock->now() + 1h);
    log.log("native", "from the writer");
    log.log_and_wait("panic", "also from the writer");
  });
  log.log("native", "probe");
  log.log("native", "after");
  log.wait_written(1h);

  EXPECT_TRUE(on_writer);
  const std::vector<std::string> lines = sink->lines();
  EXPECT_EQ(lines, (std::vector<std::string>{
                       line_of("native", "from the writer"),
                       line_of("panic", "also from the writer"),
                       line_of("native", "probe"),
                       line_of("native", "after"),
                   }));
}

TEST(DiagnosticLog, AWaitWhoseDeadlineHasPassedReturnsAtOnce) {
  auto sink = std::make_shared<CapturingSink>();
  auto clock = std::make_shared<ManualWaitClock>();
  DiagnosticLog log(sink, clock);
  sink->hold_on("held");
  log.log("native", "held");
  sink->await_holding();
  log.log("native", "queued");

  clock->advance(10s);
  log.wait_written_until(clock->now() - 1s);
  log.wait_written_until(clock->now());
  log.wait_written(0ns);
  log.wait_through(2, 0ns);
  EXPECT_EQ(clock->sleeps(), 0);

  sink->release();
  log.wait_written(1h);
  EXPECT_EQ(sink->lines().size(), 2u);
}

TEST(DiagnosticLog, AWaitSeesEveryLineHandedOverBeforeItWrittenButNoLaterOne) {
  auto sink = std::make_shared<CapturingSink>();
  auto clock = std::make_shared<ManualWaitClock>();
  DiagnosticLog log(sink, clock);
  sink->hold_on("line 1");
  log.log("native", "line 1");
  sink->await_holding();
  for (int i = 2; i <= 5; ++i) log.log("native", "line " + std::to_string(i));

  std::vector<std::string> seen_at_return;
  std::thread waiter([&] {
    log.wait_written(1h);
    seen_at_return = sink->lines();
  });
  clock->await_sleeps(1);
  // Handed over after the wait began, and held up: the wait must not need it.
  std::thread later([&] {
    sink->hold_on("line 6");
    log.log("native", "line 6");
  });
  later.join();
  sink->release();
  waiter.join();

  ASSERT_EQ(seen_at_return.size(), 5u);
  for (int i = 1; i <= 5; ++i) {
    EXPECT_EQ(seen_at_return[i - 1], line_of("native", "line " + std::to_string(i)));
  }
  sink->await_holding();
  sink->release();
  log.wait_written(1h);
  EXPECT_EQ(sink->lines().size(), 6u);
}

TEST(DiagnosticLog, LogAndWaitOnAStuckWriterGivesUpAfterThirtySecondsAndKeepsTheLine) {
  auto sink = std::make_shared<CapturingSink>();
  auto clock = std::make_shared<ManualWaitClock>();
  DiagnosticLog log(sink, clock);
  sink->hold_on("stuck");
  log.log("native", "stuck");
  sink->await_holding();

  std::atomic<bool> returned{false};
  std::thread dying([&] {
    log.log_and_wait("panic", "last words");
    returned = true;
  });
  clock->await_sleeps(1);
  clock->advance(29s);
  // It woke, found time left and went back to sleep.
  clock->await_sleeps(2);
  EXPECT_FALSE(returned);
  clock->advance(1s);
  dying.join();
  EXPECT_TRUE(returned);
  EXPECT_TRUE(sink->lines().empty());

  sink->release();
  log.wait_written(1h);
  EXPECT_EQ(sink->lines(), (std::vector<std::string>{line_of("native", "stuck"),
                                                     line_of("panic", "last words")}));
}

TEST(DiagnosticLog, AFullQueueDropsTheOldestLineAndTheWriterSaysSo) {
  auto sink = std::make_shared<CapturingSink>();
  auto clock = std::make_shared<ManualWaitClock>();
  DiagnosticLog log(sink, clock);
  sink->hold_on("hold");
  log.log("native", "hold");
  sink->await_holding();
  for (std::size_t i = 0; i <= max_queued_lines; ++i) {
    log.log("native", "n " + std::to_string(i));
  }
  // A wait for the dropped line (number 2) ends once the next line is written,
  // while the one after is still held up.
  std::thread waiter([&] { log.wait_through(2, 1h); });
  clock->await_sleeps(1);
  sink->hold_on("n 2");
  sink->release();
  waiter.join();
  EXPECT_EQ(sink->lines().size(), 3u);
  sink->await_holding();
  sink->release();
  log.wait_written(1h);

  const std::vector<std::string> lines = sink->lines();
  ASSERT_EQ(lines.size(), 2 + max_queued_lines);
  EXPECT_EQ(lines[0], line_of("native", "hold"));
  EXPECT_EQ(lines[1], line_of("native", "diagnostic_log left_out lines=1"));
  EXPECT_EQ(lines[2], line_of("native", "n 1"));
  EXPECT_EQ(lines.back(), line_of("native", "n " + std::to_string(max_queued_lines)));
}

// Several threads log at once into a real stdio stream; the stream is read
// back line by line.
void log_from_many_threads(ThreadStarter start_thread) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  constexpr int threads = 8;
  constexpr int lines_each = 300;
  const std::string padding(120, 'x');
  {
    DiagnosticLog log(std::make_shared<StreamSink>(file), std::make_shared<SteadyWaitClock>(),
                      std::move(start_thread));
    std::latch go(threads);
    std::vector<std::thread> loggers;
    for (int t = 0; t < threads; ++t) {
      loggers.emplace_back([&, t] {
        go.arrive_and_wait();
        for (int i = 0; i < lines_each; ++i) {
          const std::string text = "t=" + std::to_string(t) + " i=" + std::to_string(i) + " " + padding;
          if (i % 50 == 0) {
            log.log_and_wait("native", text);
          } else {
            log.log("native", text);
          }
        }
      });
    }
    for (std::thread& logger : loggers) logger.join();
    log.wait_written(60s);
  }

  std::rewind(file);
  std::string content;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) content.append(buffer, n);
  std::fclose(file);

  std::map<int, int> next_of_thread;
  std::istringstream stream(content);
  std::string line;
  int count = 0;
  while (std::getline(stream, line)) {
    if (line.find("no_thread") != std::string::npos) continue;
    int t = -1;
    int i = -1;
    char rest[200] = {};
    ASSERT_EQ(std::sscanf(line.c_str(), "tavrin native t=%d i=%d %199s", &t, &i, rest), 3) << line;
    ASSERT_EQ(std::string(rest), padding) << line;
    EXPECT_EQ(i, next_of_thread[t]) << "thread " << t;
    next_of_thread[t] = i + 1;
    ++count;
  }
  EXPECT_EQ(count, threads * lines_each);
  for (int t = 0; t < threads; ++t) EXPECT_EQ(next_of_thread[t], lines_each);
}

TEST(DiagnosticLog, ManyThreadsLoggingThroughTheWriterLoseNoLineAndNeverMixLines) {
  log_from_many_threads(start_os_thread);
}

TEST(DiagnosticLog, ManyThreadsWritingDirectlyNeverMixLines) {
  log_from_many_threads(refuse_thread);
}

}  // namespace
}  // namespace tavrin::diagnostic_log
