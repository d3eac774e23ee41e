#pragma once

// Last-run-end records: the short text file a run leaves behind when it ends
// badly ("last-run-fault" in the app data folder). The write place is set once
// by the host start; before that every writer does nothing.
//
// Record text, each line ending with "\n": "tavrin-last-run-end 1",
// "kind: crash", "app_build: ", "os_version: ", "road: ", optionally
// "number: ", "stack:", up to 64 stack lines, "end of record".
//
// TODO: reading and deleting the previous run's records at start, the hang
// record and the unhandled-signal writer come with the hang watch.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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

}  // namespace tavrin::native_host::last_run_end
