#pragma once

// Errors on a connection of our own (a window that went away meanwhile) are
// answered by the call's status and must not end the process. Xlib's error
// handler is process-wide: one handler, installed once, ignores the errors
// of the connections registered here and hands every other connection's to
// the handler that stood before it (the toolkit's, or Xlib's own).

typedef struct _XDisplay Display;

namespace tavrin::platform {

void quiet_x_errors(Display* display);
void unquiet_x_errors(Display* display);

}  // namespace tavrin::platform
