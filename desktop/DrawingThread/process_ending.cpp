#include "desktop/DrawingThread/process_ending.h"

#include <cxxabi.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <typeinfo>

namespace tavrin::desktop {
namespace {

constexpr int kMostExceptions = 8;

std::string demangled(const char* name) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> text(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                   &std::free);
  return status == 0 && text ? std::string(text.get()) : std::string(name);
}

struct LastWord {
  std::string text;
  ProcessFault fault;
};

struct EndingState {
  std::mutex registering;
  std::vector<ProcessEnding::FaultWork> registered;
  std::vector<ProcessEnding::FaultWork> taken;
  std::atomic<LastWord*> last_word{nullptr};
  std::atomic<std::thread::id> ending_thread{};
  std::atomic<std::int32_t> next_work{0};
};

EndingState& ending_state() {
  // Never destroyed: detached threads may fault while static destructors run.
  static auto* state = new EndingState();
  return *state;
}

void write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

[[noreturn]] void fail_fast_with(const LastWord& word) {
  std::string block = word.text + "\n";
  for (const std::string& line : word.fault.lines) block += "  " + line + "\n";
  write_all(STDERR_FILENO, block);
  ::_exit(kFailFastStatus);
}

// Runs the taken end works from the next index; each runs at most once, a
// throwing one is passed over.
[[noreturn]] void run_end_works(EndingState& state) {
  for (;;) {
    const std::int32_t index = state.next_work.fetch_add(1);
    LastWord* word = state.last_word.load();
    if (index < 0 || static_cast<std::size_t>(index) >= state.taken.size()) fail_fast_with(*word);
    try {
      state.taken[static_cast<std::size_t>(index)](word->fault);
    } catch (...) {
      // The next end work still runs; the last word stays the first fault's.
    }
  }
}

}  // namespace

ProcessFault ProcessFault::of(std::string_view place, std::exception_ptr fault) {
  ProcessFault made;
  made.place = std::string(place);
  made.text = made.place;
  made.has_exception = fault != nullptr;
  std::exception_ptr current = fault;
  for (int depth = 0; current != nullptr && depth < kMostExceptions; ++depth) {
    std::string name;
    std::string said;
    std::exception_ptr inner;
    try {
      std::rethrow_exception(current);
    } catch (const std::exception& e) {
      name = demangled(typeid(e).name());
      said = e.what();
      if (depth == 0) {
        if (const auto* system = dynamic_cast<const std::system_error*>(&e)) {
          made.result_code = system->code().value();
        }
      }
      if (const auto* nested = dynamic_cast<const std::nested_exception*>(&e)) inner = nested->nested_ptr();
    } catch (...) {
      const std::type_info* type = abi::__cxa_current_exception_type();
      name = type != nullptr ? demangled(type->name()) : std::string("an unknown exception");
    }
    made.text += (depth == 0 ? ": " : ", ") + name;
    made.lines.push_back(name);
    if (!said.empty()) made.lines.push_back(said);
    current = inner;
  }
  return made;
}

void ProcessEnding::before_it_ends_with_the_fault(FaultWork work) {
  if (!work) return;
  EndingState& state = ending_state();
  std::lock_guard lock(state.registering);
  state.registered.push_back(std::move(work));
}

void ProcessEnding::before_it_ends(std::function<void()> work) {
  if (!work) return;
  before_it_ends_with_the_fault([work = std::move(work)](const ProcessFault&) { work(); });
}

void ProcessEnding::on_fault(std::string_view place, std::exception_ptr fault) {
  EndingState& state = ending_state();
  ProcessFault made = ProcessFault::of(place, std::move(fault));
  auto* word = new LastWord{made.text, made};
  LastWord* none = nullptr;
  if (state.last_word.compare_exchange_strong(none, word)) {
    {
      std::lock_guard lock(state.registering);
      state.taken.swap(state.registered);
    }
    state.ending_thread.store(std::this_thread::get_id());
    run_end_works(state);
  }
  LastWord* first = none;
  auto* later = new LastWord{first->text + "\r\nA later fault arrived while the process was ending: " + made.text,
                             first->fault};
  if (state.ending_thread.load() != std::this_thread::get_id()) fail_fast_with(*later);
  state.last_word.store(later);
  run_end_works(state);
}

void ProcessEnding::fail_fast(std::string_view text) {
  write_all(STDERR_FILENO, std::string(text) + "\n");
  ::_exit(kFailFastStatus);
}

void watch_uncaught_faults() {
  std::set_terminate([] {
    ProcessEnding::on_fault("an exception left a thread uncaught", std::current_exception());
  });
}

void run_thread_body(std::string_view thread_name, const std::function<void()>& body) {
  std::string kernel_name(thread_name.substr(0, 15));
  pthread_setname_np(pthread_self(), kernel_name.c_str());
  try {
    body();
  } catch (...) {
    ProcessEnding::on_fault("an exception left a thread uncaught", std::current_exception());
  }
}

}  // namespace tavrin::desktop
