#include "core/app-binding/picture_holds.h"

#include <limits>
#include <utility>

namespace tavrin::app_binding {

std::uint64_t PictureHolds::hold(HeldPicture picture) {
  const std::uint64_t number = next_;
  holds_.insert_or_assign(number, std::move(picture));
  if (next_ < std::numeric_limits<std::uint64_t>::max()) ++next_;
  return number;
}

PictureHolds::Release PictureHolds::release(std::uint64_t hold) {
  if (hold >= next_) return Release::never_given;
  return holds_.erase(hold) == 1 ? Release::released : Release::already_released;
}

}  // namespace tavrin::app_binding
