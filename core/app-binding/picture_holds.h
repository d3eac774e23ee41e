#pragma once

// The pictures a session handed the desktop under a hold number: a picture
// given as a file stays held (its file kept) until the desktop releases the
// hold. Hold numbers count up from 1 and are never reused in a session.
// Called on the drawing thread only.

#include <cstdint>
#include <map>

#include "core/app-binding/picture_store.h"

namespace tavrin::app_binding {

class PictureHolds {
 public:
  enum class Release : std::uint8_t { released, already_released, never_given };

  // Holds `picture` under the next number and answers that number. The
  // counter saturates at its largest value rather than wrapping to a number
  // already given.
  [[nodiscard]] std::uint64_t hold(HeldPicture picture);

  // Lets the hold go. A number not below the next one was never given.
  [[nodiscard]] Release release(std::uint64_t hold);

  [[nodiscard]] std::size_t held() const { return holds_.size(); }

 private:
  std::uint64_t next_ = 1;
  std::map<std::uint64_t, HeldPicture> holds_;
};

}  // namespace tavrin::app_binding
