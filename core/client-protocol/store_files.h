#pragma once

// File steps of the client's stores, in their safe forms:
//
// - `write_atomically` writes to a temporary file beside the target whose name
//   is unique to the writer (the target's name, the given suffix, "." and 16
//   random hexadecimal digits), flushes the file and its folder to the disk
//   and renames it over the target, so that a reader (or a racing writer, or a
//   crash) sees the old or the new content whole, never a mix. The temporary
//   file is removed after any failure.
// - `remove_tree` and the folder sweeps never follow a symbolic link: a link
//   is removed itself and what it points to stays untouched, so a sweep never
//   leaves the folder it was asked to clean.
//
// Every step blocks; run them on the blocking pool (`run_blocking`). Failures
// are values carrying the OS error number and the failed call's name.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "core/base/expected.h"

namespace tavrin::client_protocol::storage {

struct IoError {
  int number = 0;  // errno
  std::string call;

  [[nodiscard]] bool not_found() const;
  // "openat: No such file or directory (2)".
  [[nodiscard]] std::string text() const;
};

template <class T>
using IoResult = Expected<T, IoError>;

// Creates the target's folder (with missing parents), then writes and renames
// as above. The temporary file is made with mode 0600 and never through a
// symbolic link.
[[nodiscard]] IoResult<void> write_atomically(const std::filesystem::path& path, std::string_view suffix,
                                              std::span<const std::uint8_t> bytes);
[[nodiscard]] IoResult<void> write_atomically(const std::filesystem::path& path, std::string_view suffix,
                                              std::string_view text);

// Writes every byte to an open descriptor, resuming after short writes and
// interruptions; the first failure is returned.
[[nodiscard]] IoResult<void> write_all(int fd, std::span<const std::uint8_t> bytes);

// The whole content of a file.
[[nodiscard]] IoResult<std::string> read_whole_file(const std::filesystem::path& path);

// The whole content behind an open descriptor.
[[nodiscard]] IoResult<std::string> read_whole_fd(int fd);

// Removes the entry at the path and, for a folder, everything below it, never
// following a symbolic link. A missing path is a not-found failure.
[[nodiscard]] IoResult<void> remove_tree_strict(const std::filesystem::path& path);
// The same for the entry `name` of the open folder `folder_fd`.
[[nodiscard]] IoResult<void> remove_tree_at(int folder_fd, const char* name);

// Whether a folder itself (not a symbolic link to one) stands at the path.
[[nodiscard]] bool is_real_folder(const std::filesystem::path& path);

// Creates the folder with its missing parents; an existing folder is no
// failure.
[[nodiscard]] IoResult<void> create_folders(const std::filesystem::path& path);

// Deletes regular files directly in the folder, oldest first (last-write
// time, then size, then name), until their total size is at most the budget.
// Sub-folders and symbolic links are neither counted nor removed.
void trim_folder(const std::filesystem::path& folder, std::uint64_t budget);

}  // namespace tavrin::client_protocol::storage
