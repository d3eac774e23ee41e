#pragma once

// Diagnostic log lines. Every part of the program writes its diagnostics as
// single lines under a short target: "native" for the native side, "fault"
// and "panic" for fatal ends, "core" for the desktop's drawing faults. A line
// is "tavrin", a space, the target, a space and the text, in which every
// control character (U+0000..U+001F, U+007F..U+009F) and every line or
// paragraph separator (U+2028, U+2029) became a space; it ends with "\n".
//
// Any thread may log. Logging sets the process's log writer up on first use
// and hands the line to the writer thread ("diagnostic log"); when no writer
// thread could be made, and on the writer's own thread, the line goes straight
// to standard error on the calling thread. Handing a line over never waits for the output;
// only `log_and_wait`, `fault` and `wait` wait, always within a bound, and
// never on the writer's own thread.

#include <chrono>
#include <string_view>

namespace tavrin::diagnostic_log {

// Writes one line. Never fails and never waits for the output.
void log(std::string_view target, std::string_view text);

// Writes one line and, when it went to the writer thread, waits up to 30
// seconds until the writer has written it. The panic hook uses the target
// "panic".
void log_and_wait(std::string_view target, std::string_view text);

// `log_and_wait` under the target "fault": the boundary's report of a fatal
// misuse.
void fault(std::string_view text);

// When the writer thread runs and the caller is not that thread, waits until
// every line handed over before the call is written, at most until
// `deadline` (not at all when it has passed). Otherwise returns at once. The
// log wait of a dying process passes 30 seconds from its call.
void wait(std::chrono::steady_clock::time_point deadline);

}  // namespace tavrin::diagnostic_log
