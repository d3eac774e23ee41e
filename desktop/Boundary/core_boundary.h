#pragma once

// The desktop's only road into libtavrin_native.so. `CoreBoundary` guards the
// calls that need a running core and enforces the boundary's rules before the
// core could find them broken: one start per process; after it every call
// from the starting thread; no call inside another; none after disposal; a
// wake that arrives during a call is posted again when the call returns.
// A broken rule is a `BoundaryException`; the boundary's state stays as it was.
//
// Owner: the drawing thread (the starting thread). `start_at_the_push_service`,
// `wait_for_the_log`, `record_the_fault` and `FramePlace::wait` call the
// library directly from their own threads.

#include <glib.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/Boundary/boundary_fault.h"
#include "desktop/Boundary/wake_window.h"

namespace tavrin::desktop::boundary {

using BatchBytes = std::span<const std::uint8_t>;

// How the process was started, as `tavrin_push_start` takes it.
enum class ProcessStart : std::int32_t { ProductLaunch = 0, PushService = 1, AnswerStart = 2 };

struct StartedCore {
  bool launched = false;
  std::uint64_t handle = 0;
};

class CoreBoundary {
 public:
  using LaunchWriter = std::function<std::vector<std::uint8_t>(const WakeAddress&)>;
  using StartDecoder = std::function<StartedCore(BatchBytes)>;
  using BatchDecoder = std::function<void(BatchBytes)>;

  // Registers the process at the push service through the core; silent when
  // the library or one of its exports is missing.
  static void start_at_the_push_service(ProcessStart start);
  static void wait_for_the_log();
  static void record_the_fault(std::span<const std::uint8_t> record);

  // Starts the core: the wake window is made on `context` (the starting
  // thread's), the launch written for its address, `tavrin_start` called and
  // its batch read. Throws `BoundaryException` (`StartedTwice`,
  // `MissingExport`, `OsFailure`); a decoder's exception passes through.
  static std::unique_ptr<CoreBoundary> start(GMainContext* context, const LaunchWriter& launch,
                                             const StartDecoder& decoder, std::function<void()> woken);

  CoreBoundary(const CoreBoundary&) = delete;
  CoreBoundary& operator=(const CoreBoundary&) = delete;
  ~CoreBoundary();

  void send(BatchBytes message, const BatchDecoder& decoder);
  void take(const BatchDecoder& decoder);
  // Stops the core; then the wake descriptor is closed. Idempotent.
  void dispose();

  bool launched() const { return started_.launched; }
  const WakeAddress& wake_address() const { return address_; }

 private:
  CoreBoundary() = default;
  std::uint64_t enter(std::string_view call);
  void leave();
  void on_wake_dispatched();

  std::unique_ptr<WakeWindow> wake_;
  WakeAddress address_;
  std::function<void()> woken_;
  pid_t starting_thread_ = 0;
  bool disposed_ = false;
  bool inside_a_call_ = true;
  bool wake_deferred_ = false;
  StartedCore started_;
};

// The record handed to `tavrin_fault_record`: "hresult N" when a result code
// is given, "entry: ..." and the lines, at most 64 lines joined by line feeds.
struct FaultRecord {
  static constexpr std::size_t kMostLines = 64;
  static std::vector<std::uint8_t> lines(std::string_view entry, std::optional<std::int32_t> result_code,
                                         const std::vector<std::string>& lines);
};

enum class FramePlaceAnswer : std::uint8_t { Reached = 0, Late = 1, TimedOut = 2, NoClock = 3 };

// The wait for a place in the compositor's frame; never on the drawing thread.
class FramePlace {
 public:
  static constexpr std::uint32_t kLongest = 1000;
  // Made on the drawing thread, which it then refuses.
  FramePlace();
  explicit FramePlace(pid_t drawing_thread) : drawing_thread_(drawing_thread) {}
  FramePlaceAnswer wait(std::uint32_t milliseconds) const;

 private:
  pid_t drawing_thread_;
};

// The calling thread's kernel id.
pid_t current_thread_id();

}  // namespace tavrin::desktop::boundary
