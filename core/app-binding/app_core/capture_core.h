#pragma once

// The core object of a capture run. This build makes no capture run: the
// native start refuses every launch that asks for one with the frame
// registry's release-build case, so no `CaptureCore` is ever made. The entry
// points keep the thread rule all the same.

#include <string>
#include <string_view>

#include "core/base/owner_thread.h"

namespace tavrin::app_core {

// The detail of a refused capture start.
struct FrameRegistryError {
  enum class Case : std::uint8_t { release_build = 0, not_read = 1, malformed = 2, no_frame = 3 };
  Case kind = Case::release_build;
  std::string first;
  std::string second;
  [[nodiscard]] std::string text() const;
};

class CaptureCore {
 public:
  // The run's state: a type without values, so nothing after the thread
  // check can exist in this build.
  enum class RunState : std::uint8_t {};

  // The thread rule of every entry point ("CaptureCore::<method>").
  static void enter(const base::OwnerThread& owner, std::string_view method);
};

}  // namespace tavrin::app_core
