#include "desktop/Boundary/core_boundary.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <limits>
#include <stdexcept>

#include "desktop/Boundary/native_library.h"

namespace tavrin::desktop::boundary {
namespace {

std::atomic<bool>& started_flag() {
  static std::atomic<bool> started{false};
  return started;
}

constexpr std::uint64_t kLongestBatch = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());

BatchBytes checked_batch(const TavrinSlice& slice, const char* call) {
  if (slice.len > kLongestBatch) throw BoundaryException(fault::BatchTooLong{call, slice.len});
  if (slice.len == 0) return {};
  return BatchBytes(slice.ptr, slice.len);
}

const std::uint8_t* pointer_or_null(BatchBytes bytes) { return bytes.empty() ? nullptr : bytes.data(); }

}  // namespace

pid_t current_thread_id() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

void CoreBoundary::start_at_the_push_service(ProcessStart start) {
  const auto mode = static_cast<std::int32_t>(start);
  if (mode < 0 || mode > 2) throw std::invalid_argument("a process start outside 0 to 2");
  if (NativeLibrary::missing_library() || NativeLibrary::first_missing_export()) return;
  NativeLibrary::exports().push_start(mode);
}

void CoreBoundary::wait_for_the_log() { NativeLibrary::exports().log_wait(); }

void CoreBoundary::record_the_fault(std::span<const std::uint8_t> record) {
  NativeLibrary::exports().fault_record(pointer_or_null(record), record.size());
}

std::unique_ptr<CoreBoundary> CoreBoundary::start(GMainContext* context, const LaunchWriter& launch,
                                                  const StartDecoder& decoder, std::function<void()> woken) {
  if (!launch) throw std::invalid_argument("launch");
  if (!decoder) throw std::invalid_argument("decoder");
  if (!woken) throw std::invalid_argument("woken");
  if (started_flag().exchange(true)) throw BoundaryException(fault::StartedTwice{});
  if (auto missing = NativeLibrary::first_missing_export()) {
    throw BoundaryException(fault::MissingExport{kNativeLibraryName, *missing});
  }
  std::unique_ptr<CoreBoundary> boundary(new CoreBoundary());
  boundary->woken_ = std::move(woken);
  boundary->starting_thread_ = current_thread_id();
  CoreBoundary* self = boundary.get();
  boundary->wake_ = std::make_unique<WakeWindow>(context, [self] { self->on_wake_dispatched(); });
  boundary->address_ = boundary->wake_->address();

  std::vector<std::uint8_t> bytes;
  try {
    bytes = launch(boundary->address_);
  } catch (...) {
    // The core never saw the descriptor: it may go.
    boundary->wake_->close();
    throw;
  }
  try {
    TavrinSlice slice{};
    NativeLibrary::exports().start(&slice, bytes.empty() ? nullptr : bytes.data(), bytes.size());
    boundary->started_ = decoder(checked_batch(slice, "Start"));
  } catch (...) {
    // The core holds the descriptor and may write to it until a stop that
    // will not come: stop watching, keep the number.
    boundary->wake_->detach();
    throw;
  }
  boundary->leave();
  return boundary;
}

CoreBoundary::~CoreBoundary() = default;

std::uint64_t CoreBoundary::enter(std::string_view call) {
  const pid_t calling = current_thread_id();
  if (calling != starting_thread_) {
    throw BoundaryException(fault::OnAnotherThread{std::string(call), starting_thread_, calling});
  }
  if (inside_a_call_) throw BoundaryException(fault::InsideACall{std::string(call)});
  if (disposed_) throw BoundaryException(fault::AfterDispose{std::string(call)});
  inside_a_call_ = true;
  return started_.handle;
}

void CoreBoundary::leave() {
  inside_a_call_ = false;
  if (wake_deferred_) {
    wake_deferred_ = false;
    if (wake_ && !disposed_) wake_->post();
  }
}

void CoreBoundary::send(BatchBytes message, const BatchDecoder& decoder) {
  if (!decoder) throw std::invalid_argument("decoder");
  const std::uint64_t handle = enter("Send");
  try {
    TavrinSlice slice{};
    NativeLibrary::exports().send(&slice, handle, pointer_or_null(message), message.size());
    decoder(checked_batch(slice, "Send"));
  } catch (...) {
    leave();
    throw;
  }
  leave();
}

void CoreBoundary::take(const BatchDecoder& decoder) {
  if (!decoder) throw std::invalid_argument("decoder");
  const std::uint64_t handle = enter("Take");
  try {
    TavrinSlice slice{};
    NativeLibrary::exports().take(&slice, handle);
    decoder(checked_batch(slice, "Take"));
  } catch (...) {
    leave();
    throw;
  }
  leave();
}

void CoreBoundary::dispose() {
  if (disposed_) return;
  const std::uint64_t handle = enter("Dispose");
  disposed_ = true;
  try {
    NativeLibrary::exports().stop(handle);
    // The core has stopped writing: now the descriptor may close.
    wake_->close();
  } catch (...) {
    inside_a_call_ = false;
    wake_deferred_ = false;
    throw;
  }
  inside_a_call_ = false;
  wake_deferred_ = false;
}

void CoreBoundary::on_wake_dispatched() {
  if (inside_a_call_) {
    wake_deferred_ = true;
    return;
  }
  woken_();
}

std::vector<std::uint8_t> FaultRecord::lines(std::string_view entry, std::optional<std::int32_t> result_code,
                                             const std::vector<std::string>& lines) {
  std::vector<std::string> all;
  if (result_code) all.push_back("hresult " + std::to_string(*result_code));
  all.push_back("entry: " + std::string(entry));
  for (const std::string& line : lines) {
    if (all.size() == kMostLines) break;
    all.push_back(line);
  }
  std::string joined;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (i > 0) joined += '\n';
    joined += all[i];
  }
  return {joined.begin(), joined.end()};
}

FramePlace::FramePlace() : drawing_thread_(current_thread_id()) {}

FramePlaceAnswer FramePlace::wait(std::uint32_t milliseconds) const {
  if (current_thread_id() == drawing_thread_) throw BoundaryException(fault::OnTheDrawingThread{"Wait"});
  if (milliseconds > kLongest) throw BoundaryException(fault::LimitTooLong{milliseconds, kLongest});
  const std::uint32_t answer = NativeLibrary::exports().frame_place_wait(static_cast<std::int32_t>(milliseconds));
  if (answer > 3) throw BoundaryException(fault::UnknownWaitAnswer{answer});
  return static_cast<FramePlaceAnswer>(answer);
}

}  // namespace tavrin::desktop::boundary
