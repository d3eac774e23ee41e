#include "core/client-protocol/store_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <utility>
#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <tuple>
#include <vector>

namespace tavrin::client_protocol::storage {
namespace {

tl::unexpected<IoError> io_fail(std::string call, int number = errno) {
  return tl::unexpected<IoError>(IoError{number, std::move(call)});
}

// Owns one descriptor.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    reset(std::exchange(other.fd_, -1));
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  [[nodiscard]] int get() const { return fd_; }
  [[nodiscard]] bool valid() const { return fd_ >= 0; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  // Closes now and reports the close's failure (a delayed write error).
  int close_checked() {
    const int fd = std::exchange(fd_, -1);
    return fd >= 0 ? ::close(fd) : 0;
  }

 private:
  int fd_;
};

// A name part unique to this writer: 8 random bytes as hexadecimal digits.
std::string unique_part() {
  std::array<std::uint8_t, 8> bytes{};
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = ::getrandom(bytes.data() + done, bytes.size() - done, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      // Without the kernel's source, the pid and a counter still keep racing
      // writers of this machine apart.
      static std::atomic<std::uint64_t> counter{0};
      const std::uint64_t mixed = (static_cast<std::uint64_t>(::getpid()) << 32) ^ ++counter;
      std::memcpy(bytes.data(), &mixed, sizeof mixed);
      break;
    }
    done += static_cast<std::size_t>(got);
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (std::uint8_t b : bytes) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 0x0F]);
  }
  return out;
}

std::filesystem::path folder_of(const std::filesystem::path& path) {
  auto parent = path.parent_path();
  return parent.empty() ? std::filesystem::path(".") : parent;
}

IoResult<void> remove_entry_at(int dir_fd, const char* name);

IoResult<void> remove_children(int folder_fd) {
  // fdopendir takes the descriptor over; give it a duplicate.
  const int dup_fd = ::fcntl(folder_fd, F_DUPFD_CLOEXEC, 0);
  if (dup_fd < 0) return io_fail("fcntl");
  DIR* dir = ::fdopendir(dup_fd);
  if (dir == nullptr) {
    const int number = errno;
    ::close(dup_fd);
    return io_fail("fdopendir", number);
  }
  std::vector<std::string> names;
  errno = 0;
  while (dirent* entry = ::readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (name != "." && name != "..") names.emplace_back(name);
  }
  const int read_error = errno;
  ::closedir(dir);
  if (read_error != 0) return io_fail("readdir", read_error);
  for (const auto& name : names) {
    auto removed = remove_entry_at(folder_fd, name.c_str());
    if (!removed && !removed.error().not_found()) return removed;
  }
  return {};
}

IoResult<void> remove_entry_at(int dir_fd, const char* name) {
  struct stat info {};
  if (::fstatat(dir_fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return io_fail("fstatat");
  if (S_ISDIR(info.st_mode)) {
    // O_NOFOLLOW: a folder swapped for a link since the stat is not entered.
    Fd folder(::openat(dir_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.valid()) {
      auto emptied = remove_children(folder.get());
      if (!emptied) return emptied;
      folder.reset();
      if (::unlinkat(dir_fd, name, AT_REMOVEDIR) != 0) return io_fail("unlinkat");
      return {};
    }
    if (errno != ELOOP && errno != ENOTDIR) return io_fail("openat");
  }
  if (::unlinkat(dir_fd, name, 0) != 0) return io_fail("unlinkat");
  return {};
}

}  // namespace

bool IoError::not_found() const { return number == ENOENT; }

std::string IoError::text() const {
  return call + ": " + std::strerror(number) + " (" + std::to_string(number) + ")";
}

IoResult<void> write_all(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return io_fail("write");
    }
    done += static_cast<std::size_t>(wrote);
  }
  return {};
}

bool is_real_folder(const std::filesystem::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

IoResult<void> create_folders(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  if (error) return io_fail("mkdir", error.value());
  return {};
}

IoResult<void> write_atomically(const std::filesystem::path& path, std::string_view suffix,
                                std::span<const std::uint8_t> bytes) {
  const auto folder = folder_of(path);
  const std::string name = path.filename().string();
  if (name.empty() || name == "." || name == "..") return io_fail("write_atomically", EINVAL);
  if (auto made = create_folders(folder); !made) return made;
  Fd folder_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder_fd.valid()) return io_fail("open");

  const std::string temp = name + std::string(suffix) + "." + unique_part();
  Fd file(::openat(folder_fd.get(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!file.valid()) return io_fail("openat");

  auto step = [&]() -> IoResult<void> {
    if (auto wrote = write_all(file.get(), bytes); !wrote) return wrote;
    if (::fsync(file.get()) != 0) return io_fail("fsync");
    if (file.close_checked() != 0) return io_fail("close");
    if (::renameat(folder_fd.get(), temp.c_str(), folder_fd.get(), name.c_str()) != 0) return io_fail("renameat");
    return {};
  }();
  if (!step) {
    file.reset();
    ::unlinkat(folder_fd.get(), temp.c_str(), 0);
    return step;
  }
  // The rename itself reaches the disk with the folder's flush.
  if (::fsync(folder_fd.get()) != 0) return io_fail("fsync");
  return {};
}

IoResult<void> write_atomically(const std::filesystem::path& path, std::string_view suffix,
                                std::string_view text) {
  return write_atomically(path, suffix,
                          std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

IoResult<std::string> read_whole_file(const std::filesystem::path& path) {
  Fd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.valid()) return io_fail("open");
  return read_whole_fd(file.get());
}

IoResult<std::string> read_whole_fd(int fd) {
  std::string content;
  std::array<char, 65536> buffer{};
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return io_fail("read");
    }
    if (got == 0) break;
    content.append(buffer.data(), static_cast<std::size_t>(got));
  }
  return content;
}

IoResult<void> remove_tree_strict(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  if (name.empty() || name == "." || name == "..") return io_fail("remove_tree", EINVAL);
  Fd folder_fd(::open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder_fd.valid()) return io_fail("open");
  return remove_entry_at(folder_fd.get(), name.c_str());
}

IoResult<void> remove_tree_at(int folder_fd, const char* name) { return remove_entry_at(folder_fd, name); }

void trim_folder(const std::filesystem::path& folder, std::uint64_t budget) {
  Fd folder_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder_fd.valid()) return;
  const int dup_fd = ::fcntl(folder_fd.get(), F_DUPFD_CLOEXEC, 0);
  if (dup_fd < 0) return;
  DIR* dir = ::fdopendir(dup_fd);
  if (dir == nullptr) {
    ::close(dup_fd);
    return;
  }
  struct Entry {
    std::int64_t modified_ns;
    std::uint64_t size;
    std::string name;
  };
  std::vector<Entry> files;
  std::uint64_t total = 0;
  while (dirent* entry = ::readdir(dir)) {
    struct stat info {};
    if (::fstatat(folder_fd.get(), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(info.st_mode)) continue;
    const std::int64_t ns = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
    files.push_back(Entry{ns, static_cast<std::uint64_t>(info.st_size), entry->d_name});
    total += static_cast<std::uint64_t>(info.st_size);
  }
  ::closedir(dir);
  std::sort(files.begin(), files.end(), [](const Entry& a, const Entry& b) {
    return std::tie(a.modified_ns, a.size, a.name) < std::tie(b.modified_ns, b.size, b.name);
  });
  for (const auto& file : files) {
    if (total <= budget) break;
    if (::unlinkat(folder_fd.get(), file.name.c_str(), 0) == 0) total -= file.size;
  }
}

}  // namespace tavrin::client_protocol::storage
