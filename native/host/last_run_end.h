#pragma once

// Last-run-end records: the short text file a run leaves behind when it ends
// badly ("last-run-fault" in the app data folder). The write place is set once
// by the host start; before that every writer does nothing.
//
// Record text, each line ending with "\n": "tavrin-last-run-end 1",
// "kind: crash", "app_build: ", "os_version: ", "road: ", optionally
// "number: ", "stack:", up to 64 stack lines, "end of record".
//
// A hang record ("last-run-hang") has "kind: hang" and "seconds: " with one
// digit after the point in place of the road and number; a hang whose stack
// was not taken has the one stack line "stack not taken".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavrin::native_host::last_run_end {

inline constexpr std::size_t kMaxLines = 64;

// Control characters become spaces, the text is cut before it would pass
// 512 UTF-16 code units, and white space is trimmed from both ends.
[[nodiscard]] std::string clean_line(std::string_view text);

[[nodiscard]] std::string format_crash(std::string_view road, std::optional<std::int64_t> number,
                                       const std::vector<std::string>& lines, std::string_view app_build,
                                       std::string_view os_version);

// The desktop's fault lines: split at "\n" (one "\r" before it dropped),
// cleaned, empty lines skipped; the first "hresult <decimal>" line gives the
// number and is dropped; at most 64 lines are kept.
struct SplitLines {
  std::optional<std::int64_t> number;
  std::vector<std::string> lines;
};
[[nodiscard]] SplitLines split_lines(std::string_view text);

// Sets the write place once per process; later calls change nothing.
void set_write_place(std::string fault_path, std::string app_build, std::string os_version);

// How the writer takes the record lock: the panic hook only tries it, so a
// panic inside the writer cannot wait on itself.
enum class LockTaking : std::uint8_t { wait, try_only };

// Writes the crash record (create or overwrite, flush to disk). A failure is
// logged as "last_run_end not_written code={}" under "native".
void write_fault(std::string_view road, std::optional<std::int64_t> number,
                 const std::vector<std::string>& lines, LockTaking taking = LockTaking::wait);

// The hang record's text; `stack` none writes "stack not taken".
[[nodiscard]] std::string format_hang(double seconds, const std::optional<std::vector<std::string>>& stack,
                                      std::string_view app_build, std::string_view os_version);

// Sets the hang file's path once per process (with the fault file's place).
void set_hang_place(std::string hang_path);
// The app build and OS version of the write place, or none before it is set.
[[nodiscard]] std::optional<std::pair<std::string, std::string>> build_and_os();

// Writes the hang record whole: a companion file ".new" written, flushed and
// moved over the hang file. Nothing before the places are set. A failure is
// logged as "last_run_end not_written code={}" under "native".
void write_hang(double seconds, const std::optional<std::vector<std::string>>& stack);
// Deletes the hang file; a failure is ignored.
void remove_hang();

}  // namespace tavrin::native_host::last_run_end
