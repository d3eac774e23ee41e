#pragma once

// The one English sentence a refused start shows: what is missing, or what
// the core answered to the launch. Not localized: the core that resolves
// localized texts may not be running.

#include <string>
#include <string_view>

#include "desktop/DrawingWire/drawing_wire_decoder.h"

namespace tavrin::desktop::session {

struct StartRefusalText {
  static std::string of_no_library(std::string_view path);
  static std::string of_no_pictures(std::string_view path);
  static std::string of(const drawing_wire::StartRefusal& refusal);
};

}  // namespace tavrin::desktop::session
