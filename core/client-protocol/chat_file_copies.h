#pragma once

// The folder of chat file copies: copies of chat files that the core hands to
// the operating system (to open or share them). A registry tracks which
// copies are in use: each copy name has one shared entry whose lock and
// holder count say whether someone holds it. The folder is kept within its
// byte budget by removing the oldest unheld copies, and leftovers of retired
// copies ("<name>.retired") are swept once nobody holds their copy. Also the
// file name under which an attachment is uploaded.
//
// Removal never follows a symbolic link and never leaves the folder.
// `prune_to_budget` and `sweep_retired` block: run them on the blocking pool.
// The registry may be shared between threads.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::client_protocol::chat_files {

class CopyRegistry {
 public:
  // One copy's entry: held while a shared handle of it is kept. Its lock is
  // taken while the copy is removed.
  struct Entry {
    std::mutex lock;
  };

  struct ListedCopy {
    std::string name;
    std::int64_t write_time = 0;  // nanoseconds since the epoch
    std::uint64_t size = 0;       // the copy's files, added with saturation
  };

  CopyRegistry(std::optional<std::filesystem::path> folder, std::uint64_t budget)
      : folder_(std::move(folder)), budget_(budget) {}

  // Under the registry lock: drops entries nobody else holds, then finds or
  // makes the entry of the name.
  [[nodiscard]] std::shared_ptr<Entry> enter(const std::string& name);
  // The copies in the folder (".retired" leftovers are not copies); none
  // without a folder or when it cannot be listed.
  [[nodiscard]] std::optional<std::vector<ListedCopy>> list() const;

  // Oldest first (write time, then size, then name), removes unheld copies
  // until the total is within the budget.
  void prune_to_budget();
  // Removes each unheld copy that has a ".retired" leftover, with it.
  void sweep_retired();

  [[nodiscard]] const std::optional<std::filesystem::path>& folder() const { return folder_; }

 private:
  // Removes the copy when its entry is free (lock taken at once, no holder
  // but the registry and this caller); true when it was removed.
  bool remove_if_unheld(const std::string& name);

  std::optional<std::filesystem::path> folder_;
  std::uint64_t budget_ = 0;
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<Entry>, std::less<>> entries_;
};

// Removes "<folder>/<name>" (a missing one counts as removed), then its
// ".retired" leftover; true when both are gone.
bool remove_file_and_retired(const std::filesystem::path& folder, std::string_view name);

enum class AttachmentKind : std::uint8_t { photo = 0, video = 1, file = 2 };

// The part of the path after its last "/"; the kind word ("photo", "video",
// "file") without a path or when that part is empty.
[[nodiscard]] std::string upload_file_name(const std::optional<std::string>& path, AttachmentKind kind);

}  // namespace tavrin::client_protocol::chat_files
