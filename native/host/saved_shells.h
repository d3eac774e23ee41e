#pragma once

// The saved shells store: the shells of this run's windows, mirrored in the
// data folder's file "saved-shells" ("tavrin saved shells 1", then one line
// per window in ascending number: the number, a space and the shell in
// lower-case hex). The previous run's file is read and removed at load; each
// of its shells is given back at most once.
//
// Any thread; one mutex; the disk work is the kept file's.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "native/host/kept_file.h"

namespace tavrin::native_host {

using Shells = std::map<std::uint64_t, std::vector<std::uint8_t>>;

inline constexpr KeptFileDescription kSavedShellsFile{"saved_shells", "tavrin saved shells 1", 262144};

// The shells of the lines after the first, or the reason of the first fault
// ("line", "order").
[[nodiscard]] Expected<Shells, std::string> parse_saved_shells(const std::vector<std::string_view>& lines);
[[nodiscard]] std::string saved_shells_text(const Shells& shells);

class SavedShells {
 public:
  [[nodiscard]] static Expected<std::unique_ptr<SavedShells>> load(const std::filesystem::path& path);

  // The previous run's shell of `window`, once.
  [[nodiscard]] std::optional<std::vector<std::uint8_t>> give(std::uint64_t window);
  // Keeps (or, with none, forgets) this run's shell of `window`.
  void keep(std::uint64_t window, std::optional<std::vector<std::uint8_t>> shell);
  void account_ended();
  [[nodiscard]] std::shared_ptr<app_core::ThreadEnding> end() { return file_->end(); }

 private:
  SavedShells(Shells given, std::unique_ptr<KeptFile> file) : given_(std::move(given)), file_(std::move(file)) {}
  void rewrite_locked();

  std::mutex mutex_;
  Shells given_;  // guarded by mutex_
  Shells kept_;   // guarded by mutex_
  std::unique_ptr<KeptFile> file_;
};

}  // namespace tavrin::native_host
