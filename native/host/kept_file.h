#pragma once

// The small text files the native host keeps across runs (the saved shells
// and the window places): the shared reading rules and the writer thread that
// owns each file.
//
// Reading: the whole file, at most the description's largest size; a missing
// file gives nothing silently; any other fault gives nothing and logs
// "{subject} unreadable {reason}" under "native" (not_read [code=], too_long,
// not_text, open_line, first_line, or the parser's own reason).
//
// Writing: `KeptFile::replace` hands the writer thread the latest content (a
// text, or none for "no file") and never waits for the disk; the thread
// writes the latest content only, atomically under a name unique to it, or
// removes the file, and logs "{subject} write_failed code={}" or
// "{subject} not_removed code={}" on failure.
//
// Any thread: replace. The stopping thread: end.

#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/app-binding/app_core/thread_ending.h"
#include "core/base/expected.h"

namespace tavrin::native_host {

struct KeptFileDescription {
  std::string_view subject;     // "saved_shells", "window_places"
  std::string_view first_line;  // without its "\n"
  std::size_t largest = 0;      // bytes
};

// The lines after the first, parsed by `parse`, which answers its fault's
// reason; none on any fault (logged) or when there is no file.
template <class T>
using KeptLinesParser = std::function<Expected<T, std::string>(const std::vector<std::string_view>& lines)>;

// The lines after the first line of the file, each without its "\n"; none
// when the file is missing (silently) or unreadable (logged).
[[nodiscard]] std::optional<std::vector<std::string>> read_kept_lines(const KeptFileDescription& description,
                                                                      const std::filesystem::path& path);

template <class T>
[[nodiscard]] std::optional<T> read_kept_file(const KeptFileDescription& description,
                                              const std::filesystem::path& path, const KeptLinesParser<T>& parse);

// Logs "{subject} unreadable {reason}".
void log_unreadable(const KeptFileDescription& description, std::string_view reason);

// Lower-case hexadecimal digit pairs, or none.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> read_lower_hex(std::string_view text);
[[nodiscard]] std::string lower_hex(const std::vector<std::uint8_t>& bytes);

class KeptFile {
 public:
  // Starts the writer thread; fails with "the OS gave no thread for the file
  // of {subject}: {reason}".
  [[nodiscard]] static Expected<std::unique_ptr<KeptFile>> start(std::string subject, std::filesystem::path path);
  ~KeptFile();
  KeptFile(const KeptFile&) = delete;
  KeptFile& operator=(const KeptFile&) = delete;

  void replace(std::optional<std::string> content);
  // Tells the thread to end once it wrote what is pending; its ending.
  [[nodiscard]] std::shared_ptr<app_core::ThreadEnding> end();

 private:
  KeptFile(std::string subject, std::filesystem::path path);
  void run();
  void write(const std::optional<std::string>& content) const;

  const std::string subject_;
  const std::filesystem::path path_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool pending_ = false;                // guarded by mutex_
  std::optional<std::string> content_;  // guarded by mutex_
  bool stop_ = false;                   // guarded by mutex_
  std::shared_ptr<app_core::ThreadEnding> ending_;
  std::thread thread_;
};

template <class T>
std::optional<T> read_kept_file(const KeptFileDescription& description, const std::filesystem::path& path,
                                const KeptLinesParser<T>& parse) {
  auto lines = read_kept_lines(description, path);
  if (!lines) return std::nullopt;
  const std::vector<std::string_view> views(lines->begin(), lines->end());
  auto parsed = parse(views);
  if (!parsed) {
    log_unreadable(description, parsed.error());
    return std::nullopt;
  }
  return *std::move(parsed);
}

}  // namespace tavrin::native_host
