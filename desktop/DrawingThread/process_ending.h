#pragma once

// The one orderly end of the desktop process. A fault that reaches the top of
// any thread becomes a `ProcessFault`; the works registered to run before the
// end run once each, in registration order, on the thread that took the first
// fault; then the process fails fast: the last word goes to standard error and
// the process exits with code 7 without running exit handlers or destructors.
//
// Owner: process-wide. `on_fault` may be called from any thread at any time;
// the first caller becomes the ending thread.

#include <cstdint>
#include <exception>
#include <optional>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::desktop {

// The exit status of a fail-fast end.
inline constexpr int kFailFastStatus = 7;

struct ProcessFault {
  std::string place;
  // The place, then ": " and the first exception's type name, ", " before
  // each further one (outer first, at most eight).
  std::string text;
  bool has_exception = false;
  // Only an exception that carries an error code (`std::system_error`) has one.
  std::optional<std::int32_t> result_code;
  // Per exception: its type name, then what it said.
  std::vector<std::string> lines;

  static ProcessFault of(std::string_view place, std::exception_ptr fault);
};

class ProcessEnding {
 public:
  using FaultWork = std::function<void(const ProcessFault&)>;

  // Appends a work run with the first fault before the process ends. Works
  // registered after the first fault never run.
  static void before_it_ends_with_the_fault(FaultWork work);
  static void before_it_ends(std::function<void()> work);

  // Ends the process: never returns.
  [[noreturn]] static void on_fault(std::string_view place, std::exception_ptr fault = nullptr);

  // Writes the text and exits with `kFailFastStatus` at once.
  [[noreturn]] static void fail_fast(std::string_view text);
};

// Routes the faults no entry caught (`std::terminate`, which an exception
// leaving a thread's body reaches) to `ProcessEnding::on_fault` with the place
// "an exception left a thread uncaught". Called first thing in the program.
void watch_uncaught_faults();

// Runs a thread's body so that an exception leaving it ends the process with
// that place, and names the thread first.
void run_thread_body(std::string_view thread_name, const std::function<void()>& body);

}  // namespace tavrin::desktop
