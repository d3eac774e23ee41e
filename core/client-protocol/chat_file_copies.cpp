#include "core/client-protocol/chat_file_copies.h"

#include <sys/stat.h>

#include <algorithm>
#include <limits>
#include <tuple>

#include "core/client-protocol/utf8_lossy.h"

namespace tavrin::client_protocol::chat_files {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kRetired = ".retired";

std::uint64_t add_saturating(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// The size of a file, or the sizes of the files below a folder; links are
// not followed (they count as nothing).
std::uint64_t copy_size(const fs::path& path) {
  std::error_code error;
  const auto status = fs::symlink_status(path, error);
  if (error) return 0;
  if (fs::is_regular_file(status)) {
    const auto size = fs::file_size(path, error);
    return error ? 0 : size;
  }
  if (!fs::is_directory(status)) return 0;
  std::uint64_t total = 0;
  for (fs::recursive_directory_iterator it(path, fs::directory_options::skip_permission_denied, error), end;
       !error && it != end; it.increment(error)) {
    if (it->is_regular_file(error) && !it->is_symlink(error)) {
      const auto size = it->file_size(error);
      if (!error) total = add_saturating(total, size);
    }
  }
  return total;
}

std::int64_t write_time(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return 0;
  return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
}

bool remove_entry(const fs::path& path) {
  std::error_code error;
  // remove_all removes a link itself, never what it points at.
  fs::remove_all(path, error);
  return !error;
}

// A name that stays one entry of the folder.
bool is_plain_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

}  // namespace

std::shared_ptr<CopyRegistry::Entry> CopyRegistry::enter(const std::string& name) {
  std::lock_guard lock(mutex_);
  std::erase_if(entries_, [](const auto& item) { return item.second.use_count() == 1; });
  auto& entry = entries_[name];
  if (!entry) entry = std::make_shared<Entry>();
  return entry;
}

std::optional<std::vector<CopyRegistry::ListedCopy>> CopyRegistry::list() const {
  if (!folder_) return std::nullopt;
  std::error_code error;
  fs::directory_iterator it(*folder_, error);
  if (error) return std::nullopt;
  std::vector<ListedCopy> out;
  for (fs::directory_iterator end; it != end; it.increment(error)) {
    if (error) return std::nullopt;
    const std::string name = it->path().filename().string();
    if (name.ends_with(kRetired)) continue;
    out.push_back(ListedCopy{name, write_time(it->path()), copy_size(it->path())});
  }
  return out;
}

bool CopyRegistry::remove_if_unheld(const std::string& name) {
  if (!is_plain_name(name)) return false;
  const std::shared_ptr<Entry> entry = enter(name);
  std::unique_lock held(entry->lock, std::try_to_lock);
  // The registry's own handle and this one: nobody else holds the copy.
  if (!held.owns_lock() || entry.use_count() > 2) return false;
  return remove_file_and_retired(*folder_, name);
}

void CopyRegistry::prune_to_budget() {
  auto copies = list();
  if (!copies) return;
  std::uint64_t total = 0;
  for (const auto& copy : *copies) total = add_saturating(total, copy.size);
  std::sort(copies->begin(), copies->end(), [](const ListedCopy& a, const ListedCopy& b) {
    return std::tie(a.write_time, a.size, a.name) < std::tie(b.write_time, b.size, b.name);
  });
  for (const auto& copy : *copies) {
    if (total <= budget_) break;
    if (remove_if_unheld(copy.name)) total = copy.size > total ? 0 : total - copy.size;
  }
}

void CopyRegistry::sweep_retired() {
  if (!folder_) return;
  std::error_code error;
  fs::directory_iterator it(*folder_, error);
  if (error) return;
  std::vector<std::string> leftovers;
  for (fs::directory_iterator end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    // Names that are not UTF-8 are not ours.
    if (name.size() > kRetired.size() && name.ends_with(kRetired) && utf8_lossy(name) == name) {
      leftovers.push_back(name);
    }
  }
  for (const auto& leftover : leftovers) (void)remove_if_unheld(leftover.substr(0, leftover.size() - kRetired.size()));
}

bool remove_file_and_retired(const fs::path& folder, std::string_view name) {
  if (!is_plain_name(name)) return false;
  const bool copy_gone = remove_entry(folder / std::string(name));
  const bool leftover_gone = remove_entry(folder / (std::string(name) + std::string(kRetired)));
  return copy_gone && leftover_gone;
}

std::string upload_file_name(const std::optional<std::string>& path, AttachmentKind kind) {
  if (path) {
    const std::size_t slash = path->rfind('/');
    std::string last = slash == std::string::npos ? *path : path->substr(slash + 1);
    if (!last.empty()) return last;
  }
  switch (kind) {
    case AttachmentKind::photo:
      return "photo";
    case AttachmentKind::video:
      return "video";
    case AttachmentKind::file:
      return "file";
  }
  return "file";
}

}  // namespace tavrin::client_protocol::chat_files
