#include "core/app-binding/app_core/capture_core.h"

#include "core/app-binding/app_core/app_core.h"

namespace tavrin::app_core {

std::string FrameRegistryError::text() const {
  switch (kind) {
    case Case::release_build:
      return "a release build does not read the frame registry";
    case Case::not_read:
      return first + " is not read: " + second;
    case Case::malformed:
      return "the frame registry is malformed: " + first;
    case Case::no_frame:
      return "the frame registry has no frame " + first;
  }
  return {};
}

void CaptureCore::enter(const base::OwnerThread& owner, std::string_view method) { owner.check(method); }

}  // namespace tavrin::app_core
