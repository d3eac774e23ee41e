#pragma once

// The previous run's last-run-end records, read and removed at start, and
// the writer of this run's record when a fatal signal or an unhandled C++
// exception ends it.
//
// `take_at_start` reads the hang file, then the fault file (at most 131072
// bytes each), deletes both whatever they held, and answers the records it
// understood, the hang first. A file that is too long or not of the form
// logs "last_run_end not_of_the_form" under "native".
//
// `install_fatal_writers` (once per process, after the write place is set)
// prepares the record's head and the loaded modules at start, then installs
// handlers on an alternate stack for SEGV, BUS, ILL, FPE and ABRT, and a
// terminate handler. At crash time nothing allocates: the record is built in
// a buffer reserved at start and written with write(2); a writer that finds
// the record lock taken writes nothing.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::native_host::last_run_end {

struct LastRunEnd {
  enum class Kind : std::uint8_t { crash, crash_with_number, hang };
  Kind kind = Kind::crash;
  std::int64_t number = 0;  // crash_with_number only
  double seconds = 0;       // hang only
  std::string road;         // crash only
  // JSON text without spaces: {"road":"...","stack":[...]} for a crash,
  // {"stack":[...]} for a hang, empty for a hang without stack lines.
  std::string details;
  std::string app_build;
  std::string os_version;
  [[nodiscard]] std::string_view kind_name() const { return kind == Kind::hang ? "hang" : "crash"; }
};

// The record of `text`, a cut record for a text that does not end with
// "end of record", or none when it is not of the form.
[[nodiscard]] std::optional<LastRunEnd> parse(std::string_view text);

[[nodiscard]] std::vector<LastRunEnd> take_at_start(const std::string& fault_path, const std::string& hang_path);

// The stack line of a code address: "<module>+0x<offset>" with the module's
// file name, or "no image". Exposed for tests.
[[nodiscard]] std::string stack_line_of(std::uintptr_t address);

// Installs the fatal-signal and terminate writers; later calls do nothing.
// Needs the write place (set_write_place) to have been set.
void install_fatal_writers(const std::string& fault_path, std::string_view app_build,
                           std::string_view os_version);

}  // namespace tavrin::native_host::last_run_end
