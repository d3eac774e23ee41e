#include "core/client-protocol/store_jobs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <tuple>

#include "core/base/json_text.h"
#include "core/client-protocol/identifiers.h"
#include "core/client-protocol/utf8_lossy.h"

namespace tavrin::client_protocol::storage {
namespace {

bool valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    std::uint32_t min = 0;
    if (c < 0x80) {
      ++i;
      continue;
    }
    if ((c & 0xE0) == 0xC0) {
      length = 2;
      min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      length = 3;
      min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      length = 4;
      min = 0x10000;
    } else {
      return false;
    }
    if (i + length > text.size()) return false;
    std::uint32_t code = c & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

class Dir {
 public:
  explicit Dir(const std::filesystem::path& path) : fd_(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ < 0) return;
    const int dup_fd = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (dup_fd >= 0) {
      dir_ = ::fdopendir(dup_fd);
      if (dir_ == nullptr) ::close(dup_fd);
    }
  }
  Dir(const Dir&) = delete;
  Dir& operator=(const Dir&) = delete;
  ~Dir() {
    if (dir_ != nullptr) ::closedir(dir_);
    if (fd_ >= 0) ::close(fd_);
  }
  [[nodiscard]] bool valid() const { return dir_ != nullptr; }
  [[nodiscard]] int fd() const { return fd_; }
  // Entry names other than "." and "..", in listing order.
  [[nodiscard]] std::vector<std::string> names() const {
    std::vector<std::string> out;
    while (dirent* entry = ::readdir(dir_)) {
      const std::string_view name(entry->d_name);
      if (name != "." && name != "..") out.emplace_back(name);
    }
    return out;
  }

 private:
  int fd_;
  DIR* dir_ = nullptr;
};

}  // namespace

std::optional<TaggedPath> touch_file(std::filesystem::path path, std::uint64_t tag) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  const struct timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
  const bool touched = ::futimens(fd, times) == 0;
  const bool closed = ::close(fd) == 0;
  if (!touched || !closed) return std::nullopt;
  return TaggedPath{std::move(path), tag};
}

std::optional<TaggedPath> store_file_and_trim(std::filesystem::path path, std::uint64_t tag,
                                              std::span<const std::uint8_t> bytes,
                                              const std::filesystem::path& folder) {
  auto written = write_atomically(path, ".part", bytes);
  trim_folder(folder, kImageFolderBudget);
  if (!written) return std::nullopt;
  return TaggedPath{std::move(path), tag};
}

IoResult<void> remove_tree(const std::filesystem::path& path) {
  auto removed = remove_tree_strict(path);
  if (!removed && removed.error().not_found()) return {};
  return removed;
}

IoResult<void> create_folder_and_report(const std::filesystem::path& path,
                                        const std::function<void(std::string)>& observer) {
  if (auto made = create_folders(path); !made) return made;
  if (observer) observer(utf8_lossy(path.native()));
  return {};
}

void prune_other_account_caches(const std::filesystem::path& accounts, const std::optional<std::string>& current) {
  Dir dir(accounts);
  if (!dir.valid()) return;
  for (const auto& name : dir.names()) {
    if (current && name == *current) continue;
    // Entered without following a link, so the removal stays inside the
    // accounts folder.
    const int account_fd = ::openat(dir.fd(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (account_fd < 0) continue;
    (void)remove_tree_at(account_fd, "cache");
    ::close(account_fd);
  }
}

void empty_folder(const std::filesystem::path& path) {
  Dir dir(path);
  if (!dir.valid()) return;
  for (const auto& name : dir.names()) (void)::unlinkat(dir.fd(), name.c_str(), 0);
}

bool write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  return write_atomically(path, ".tmp", bytes).has_value();
}

IoResult<void> keyed_values_write_job(const std::filesystem::path& path, std::string content) {
  return write_atomically(path, ".tmp", std::string_view(content));
}

std::vector<PendingReport> list_pending_reports(const std::filesystem::path& folder) {
  Dir dir(folder);
  if (!dir.valid()) return {};
  struct Kept {
    std::int64_t modified_ns;
    std::string name;
  };
  std::vector<Kept> kept;
  for (auto& name : dir.names()) {
    struct stat info {};
    if (::fstatat(dir.fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(info.st_mode)) continue;
    const bool report = S_ISREG(info.st_mode) && valid_utf8(name) && name.size() >= 5 &&
                        name.compare(name.size() - 5, 5, ".json") == 0;
    if (!report) {
      (void)::unlinkat(dir.fd(), name.c_str(), 0);
      continue;
    }
    kept.push_back(Kept{static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec,
                        std::move(name)});
  }
  std::stable_sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) {
    return std::tie(a.modified_ns, a.name) < std::tie(b.modified_ns, b.name);
  });
  std::vector<PendingReport> reports;
  for (auto& entry : kept) {
    const int fd = ::openat(dir.fd(), entry.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    std::optional<std::string> bytes;
    if (fd >= 0) {
      auto read = read_whole_fd(fd);
      if (read) bytes = std::move(*read);
      ::close(fd);
    }
    if (!bytes) {
      (void)::unlinkat(dir.fd(), entry.name.c_str(), 0);
      continue;
    }
    reports.push_back(PendingReport{std::move(entry.name), std::move(*bytes)});
  }
  return reports;
}

Expected<std::string> load_or_store_device_id(KeyedValueStore& values, std::string fresh) {
  auto stored = values.get(kDeviceIdKey);
  if (!stored) return tl::unexpected(std::move(stored.error()));
  if (*stored) {
    if (auto parsed = json::parse(**stored)) {
      if (const json::JsonValue* member = parsed->get("device_id")) {
        if (auto text = member->as_str()) {
          if (parse_uuid_text(*text)) return std::string(*text);
        }
      }
    }
  }
  json::JsonObject record;
  record.insert("device_id", json::JsonValue::from_str(fresh));
  auto saved = values.set(kDeviceIdKey, json::to_text(json::JsonValue::from_object(std::move(record))));
  if (!saved) return tl::unexpected(std::move(saved.error()));
  return fresh;
}

std::optional<IoResult<void>> stop_and_remove_tree(std::optional<StopFlag> flag,
                                                   std::optional<std::filesystem::path> path) {
  if (flag) {
    flag->stop();
    flag.reset();
  }
  if (!path) return std::nullopt;
  return remove_tree_strict(*path);
}

}  // namespace tavrin::client_protocol::storage
