#include "core/base/log_writer.h"

#include "core/base/panic.h"
#include "core/base/thread_name.h"

#include <deque>
#include <system_error>
#include <utility>

namespace tavrin::diagnostic_log {
namespace {

struct Entry {
  std::uint64_t sequence = 0;
  std::string line;
};

constexpr char32_t replacement_character = 0xFFFD;

bool is_continuation(unsigned char byte, unsigned char low = 0x80, unsigned char high = 0xBF) {
  return byte >= low && byte <= high;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

struct DiagnosticLog::State {
  std::mutex lock;
  std::deque<Entry> queue;
  std::uint64_t last_sequence = 0;
  // Never above last_sequence; every queued entry's number is above it.
  std::uint64_t written_sequence = 0;
  bool stopping = false;
  std::condition_variable work_ready;
  std::condition_variable lines_written;
};

void StreamSink::write_line(std::string_view line) {
  // The stream's own lock keeps the line whole against every other writer of
  // the stream in this process. Failures are ignored.
  flockfile(stream_);
  std::fwrite(line.data(), 1, line.size(), stream_);
  std::fflush(stream_);
  funlockfile(stream_);
}

Expected<std::thread> start_os_thread(std::function<void()> body) {
  try {
    return std::thread(std::move(body));
  } catch (const std::system_error& error) {
    return fail("no_thread", error.code().message());
  }
}

CodePointStep read_code_point(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {lead, 1};

  // The well-formed sequences of the Unicode standard: the second byte's
  // range depends on the lead byte (no overlong forms, no surrogates, nothing
  // above U+10FFFF); later bytes are plain continuations.
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  char32_t value = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {replacement_character, 1};
  }

  for (std::size_t i = 1; i < length; ++i) {
    const bool fits = i < text.size() && (i == 1 ? is_continuation(byte(i), low, high)
                                                 : is_continuation(byte(i)));
    // The ill-formed part ends before the first byte that cannot continue.
    if (!fits) return {replacement_character, i};
    value = (value << 6) | (byte(i) & 0x3F);
  }
  return {value, length};
}

DiagnosticLog::DiagnosticLog(std::shared_ptr<LineSink> sink, std::shared_ptr<WaitClock> clock,
                             ThreadStarter start_thread)
    : sink_(std::move(sink)), clock_(std::move(clock)), start_thread_(std::move(start_thread)) {}

DiagnosticLog::~DiagnosticLog() {
  if (!writer_.joinable()) return;
  TAVRIN_CHECK(!on_writer_thread());
  {
    std::lock_guard held(state_->lock);
    state_->stopping = true;
  }
  state_->work_ready.notify_all();
  writer_.join();
}

DiagnosticLog& DiagnosticLog::process_wide() {
  // Never destroyed: the writer runs until the process ends, and lines logged
  // by other objects' destructors at exit still find it.
  static DiagnosticLog* const log = new DiagnosticLog(std::make_shared<StreamSink>(stderr),
                                                      std::make_shared<SteadyWaitClock>());
  return *log;
}

std::string DiagnosticLog::format_line(std::string_view target, std::string_view text) {
  std::string line;
  line.reserve(7 + target.size() + 1 + text.size() + 1);
  line += "tavrin ";
  line += target;
  line += ' ';
  while (!text.empty()) {
    const CodePointStep step = read_code_point(text);
    if (breaks_a_line(step.code_point)) {
      line += ' ';
    } else if (step.code_point == replacement_character) {
      append_utf8(line, replacement_character);
    } else {
      line.append(text.substr(0, step.length));
    }
    text.remove_prefix(step.length);
  }
  line += '\n';
  return line;
}

void DiagnosticLog::start() {
  std::call_once(once_, [this] { set_up(); });
}

void DiagnosticLog::set_up() {
  auto state = std::make_shared<State>();
  // The thread holds the state and the sink, never the log object itself.
  auto body = [state, sink = sink_] {
    base::set_current_thread_name(writer_thread_name);
    run_writer(*state, *sink);
  };
  Expected<std::thread> started = start_thread_(std::move(body));
  if (!started.has_value()) {
    write_directly(format_line("native", "diagnostic_log no_thread " + started.error().message));
    phase_.store(Phase::no_writer, std::memory_order_release);
    return;
  }
  state_ = std::move(state);
  writer_ = std::move(started).value();
  writer_id_ = writer_.get_id();
  phase_.store(Phase::running, std::memory_order_release);
}

bool DiagnosticLog::has_writer() const {
  return phase_.load(std::memory_order_acquire) == Phase::running;
}

bool DiagnosticLog::on_writer_thread() const {
  return has_writer() && std::this_thread::get_id() == writer_id_;
}

void DiagnosticLog::log(std::string_view target, std::string_view text) {
  std::string line = format_line(target, text);
  start();
  if (has_writer() && !on_writer_thread()) {
    enqueue(std::move(line));
    return;
  }
  write_directly(line);
}

void DiagnosticLog::log_and_wait(std::string_view target, std::string_view text) {
  std::string line = format_line(target, text);
  start();
  if (has_writer() && !on_writer_thread()) {
    const std::uint64_t sequence = enqueue(std::move(line));
    wait_through(sequence, log_and_wait_limit);
    return;
  }
  write_directly(line);
}

// The whole life of the writer thread. The lock is held only to take an entry
// and to publish its number, never while a line is written.
void DiagnosticLog::run_writer(State& state, LineSink& sink) {
  for (;;) {
    std::unique_lock held(state.lock);
    state.work_ready.wait(held, [&] { return !state.queue.empty() || state.stopping; });
    if (state.stopping) return;
    Entry entry = std::move(state.queue.front());
    state.queue.pop_front();
    const std::uint64_t gap = entry.sequence - state.written_sequence - 1;
    held.unlock();

    if (gap != 0) {
      sink.write_line(format_line("native", "diagnostic_log left_out lines=" + std::to_string(gap)));
    }
    sink.write_line(entry.line);

    held.lock();
    state.written_sequence = entry.sequence;
    held.unlock();
    // A waiter for a dropped line is released here too: its number is below
    // this one.
    state.lines_written.notify_all();
  }
}

void DiagnosticLog::write_directly(std::string_view line) { sink_->write_line(line); }

std::uint64_t DiagnosticLog::enqueue(std::string line) {
  TAVRIN_CHECK(has_writer());
  State& state = *state_;
  Entry dropped;
  std::uint64_t sequence = 0;
  {
    std::lock_guard held(state.lock);
    if (state.queue.size() >= max_queued_lines) {
      dropped = std::move(state.queue.front());
      state.queue.pop_front();
    }
    sequence = ++state.last_sequence;
    state.queue.push_back(Entry{sequence, std::move(line)});
  }
  state.work_ready.notify_one();
  return sequence;
}

void DiagnosticLog::wait_through(std::uint64_t sequence, std::chrono::nanoseconds timeout) {
  if (!has_writer()) return;
  const WaitClock::TimePoint now = clock_->now();
  const WaitClock::TimePoint deadline =
      timeout >= WaitClock::TimePoint::max() - now ? WaitClock::TimePoint::max() : now + timeout;
  State& state = *state_;
  std::unique_lock held(state.lock);
  while (state.written_sequence < sequence) {
    if (clock_->now() >= deadline) return;
    clock_->wait_until(state.lines_written, held, deadline);
  }
}

void DiagnosticLog::wait_written(std::chrono::nanoseconds timeout) {
  if (!has_writer() || on_writer_thread()) return;
  std::uint64_t last = 0;
  {
    std::lock_guard held(state_->lock);
    last = state_->last_sequence;
  }
  wait_through(last, timeout);
}

void DiagnosticLog::wait_written_until(WaitClock::TimePoint deadline) {
  if (!has_writer() || on_writer_thread()) return;
  const auto left = deadline - clock_->now();
  wait_written(left > std::chrono::nanoseconds::zero()
                   ? std::chrono::duration_cast<std::chrono::nanoseconds>(left)
                   : std::chrono::nanoseconds::zero());
}

}  // namespace tavrin::diagnostic_log
