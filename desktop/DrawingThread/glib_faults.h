#pragma once

// GLib's and GTK's own reports of broken rules, routed to the program's
// ends: an error (which GLib would abort on) ends the process in order with
// the place "an exception left a handler the UI framework called"; a
// critical is still written as GLib writes it and is handed, as one line, to
// `critical` (the product tells it to the core as a drawing fault).
//
// Owner: process-wide; GLib may report from any thread, and `critical` is
// called on the reporting thread.

#include <functional>
#include <string>

namespace tavrin::desktop {

void route_glib_faults(std::function<void(const std::string& line)> critical);

}  // namespace tavrin::desktop
