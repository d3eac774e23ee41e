#pragma once

// Measuring one unwrapped line of text in the typeface the desktop stated
// at launch, with the desktop's own text composer (so what the core measures
// is what the desktop draws). A failure is logged once as
// "text_line_measuring not_measured step={} ..." under "native" and answered
// as positive infinity. Any thread: calls are serialised on the port's own
// composer.

#include <memory>
#include <string>

#include "core/app-binding/app_core/os_ports.h"
#include "core/app-binding/drawing_wire/launch.h"

namespace tavrin::native_host {

// `language` is a BCP 47 tag for the shaping and font choice, empty for the
// system's.
[[nodiscard]] std::shared_ptr<app_core::TextLineMeasuringPort> make_text_line_measuring_port(
    const drawing_wire::TextTypeface& typeface, std::string language);

}  // namespace tavrin::native_host
