#pragma once

// The rules of the core boundary that a call broke, as values with one
// sentence each, and the exception that carries one inside this component.

#include <cstdint>
#include <string>
#include <variant>

#include "desktop/WireBytes/desktop_fault.h"

namespace tavrin::desktop::boundary {

namespace fault {
struct OnAnotherThread {
  std::string call;
  std::int32_t drawing_thread = 0;
  std::int32_t calling_thread = 0;
  bool operator==(const OnAnotherThread&) const = default;
};
struct InsideACall {
  std::string call;
  bool operator==(const InsideACall&) const = default;
};
struct AfterDispose {
  std::string call;
  bool operator==(const AfterDispose&) const = default;
};
struct StartedTwice {
  bool operator==(const StartedTwice&) const = default;
};
struct MissingExport {
  std::string library;
  std::string function;
  bool operator==(const MissingExport&) const = default;
};
struct OnTheDrawingThread {
  std::string call;
  bool operator==(const OnTheDrawingThread&) const = default;
};
struct LimitTooLong {
  std::uint32_t milliseconds = 0;
  std::uint32_t longest = 0;
  bool operator==(const LimitTooLong&) const = default;
};
struct UnknownWaitAnswer {
  std::uint32_t answer = 0;
  bool operator==(const UnknownWaitAnswer&) const = default;
};
struct OsFailure {
  std::string function;
  std::int32_t error = 0;
  bool operator==(const OsFailure&) const = default;
};
// A batch longer than the boundary reads (above the largest signed 32-bit
// length).
struct BatchTooLong {
  std::string call;
  std::uint64_t length = 0;
  bool operator==(const BatchTooLong&) const = default;
};
}  // namespace fault

using BoundaryFault =
    std::variant<fault::OnAnotherThread, fault::InsideACall, fault::AfterDispose, fault::StartedTwice,
                 fault::MissingExport, fault::OnTheDrawingThread, fault::LimitTooLong, fault::UnknownWaitAnswer,
                 fault::OsFailure, fault::BatchTooLong>;

std::string description(const BoundaryFault& fault);

class BoundaryException : public DesktopFault {
 public:
  explicit BoundaryException(BoundaryFault fault) : DesktopFault(description(fault)), fault_(std::move(fault)) {}
  const BoundaryFault& fault() const { return fault_; }

 private:
  BoundaryFault fault_;
};

}  // namespace tavrin::desktop::boundary
