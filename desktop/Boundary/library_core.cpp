#include "desktop/Boundary/library_core.h"

#include <limits>
#include <stdexcept>

#include "desktop/Boundary/native_library.h"
#include "desktop/DrawingThread/process_ending.h"

namespace tavrin::desktop::boundary {
namespace {

class LibraryChannel final : public ICoreChannel {
 public:
  explicit LibraryChannel(std::unique_ptr<CoreBoundary> boundary) : boundary_(std::move(boundary)) {}
  void send(BatchBytes message, const CoreBoundary::BatchDecoder& reader) override { boundary_->send(message, reader); }
  void take(const CoreBoundary::BatchDecoder& reader) override { boundary_->take(reader); }
  void dispose() override { boundary_->dispose(); }

 private:
  std::unique_ptr<CoreBoundary> boundary_;
};

bool& asking_mark() {
  thread_local bool asking = false;
  return asking;
}

}  // namespace

std::unique_ptr<ICoreChannel> LibraryCore::start(const CoreBoundary::LaunchWriter& launch,
                                                 const CoreBoundary::StartDecoder& started,
                                                 std::function<void()> woken) {
  if (!launch) throw std::invalid_argument("launch");
  if (!started) throw std::invalid_argument("started");
  auto boundary = CoreBoundary::start(context_, launch, started, std::move(woken));
  ProcessEnding::before_it_ends_with_the_fault([](const ProcessFault& fault) {
    CoreBoundary::record_the_fault(FaultRecord::lines(fault.place, fault.result_code, fault.lines));
  });
  ProcessEnding::before_it_ends([] { CoreBoundary::wait_for_the_log(); });
  return std::make_unique<LibraryChannel>(std::move(boundary));
}

std::optional<std::string> LibraryCore::missing_library() { return NativeLibrary::missing_library(); }

void LibraryCore::ask(BatchBytes question, const CoreBoundary::BatchDecoder& reader) {
  PureQuestion::ask(question, reader);
}

void PureQuestion::ask(BatchBytes question, const CoreBoundary::BatchDecoder& decoder) {
  if (!decoder) throw std::invalid_argument("decoder");
  bool& asking = asking_mark();
  if (asking) throw BoundaryException(fault::InsideACall{"Ask"});
  if (auto missing = NativeLibrary::first_missing_export()) {
    throw BoundaryException(fault::MissingExport{kNativeLibraryName, *missing});
  }
  asking = true;
  try {
    TavrinSlice slice{};
    NativeLibrary::exports().send(&slice, 0, question.empty() ? nullptr : question.data(), question.size());
    if (slice.len > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
      throw BoundaryException(fault::BatchTooLong{"Ask", slice.len});
    }
    decoder(slice.len == 0 ? BatchBytes{} : BatchBytes(slice.ptr, slice.len));
  } catch (...) {
    asking = false;
    throw;
  }
  asking = false;
}

}  // namespace tavrin::desktop::boundary
