#include "core/client-protocol/update_install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <array>
#include <cerrno>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "core/client-protocol/store_files.h"
#include "core/client-protocol/update_feed.h"

namespace tavrin::client_protocol::update {

namespace {

constexpr const char* kUnpack = "install_unpack";

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  [[nodiscard]] int get() const { return fd_; }

 private:
  int fd_;
};

struct ZipClose {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipFileClose {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// The entry's path components: none when it is absolute, empty, or holds a
// "." or ".." component or a backslash.
std::optional<std::vector<std::string>> components(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos) return std::nullopt;
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < name.size()) {
    const std::size_t end = std::min(name.find('/', start), name.size());
    const std::string_view part = name.substr(start, end - start);
    if (part == "." || part == "..") return std::nullopt;
    if (!part.empty()) out.emplace_back(part);
    start = end + 1;
  }
  if (out.empty()) return std::nullopt;
  return out;
}

// Whether a link at `entry` (components) pointing at `target` stays inside
// the unpack folder, resolving the target against the link's own folder.
bool link_stays_inside(const std::vector<std::string>& entry, std::string_view target) {
  if (target.empty() || target.front() == '/') return false;
  std::size_t depth = entry.size() - 1;  // the link's folder
  std::size_t start = 0;
  while (start <= target.size()) {
    const std::size_t end = std::min(target.find('/', start), target.size());
    const std::string_view part = target.substr(start, end - start);
    if (part == "..") {
      if (depth == 0) return false;
      --depth;
    } else if (!part.empty() && part != ".") {
      ++depth;
    }
    start = end + 1;
  }
  return true;
}

// Opens (creating) the folders of `parts` below `root`, never through a link.
std::optional<int> open_folders(int root, const std::vector<std::string>& parts, std::size_t count) {
  int current = ::dup(root);
  if (current < 0) return std::nullopt;
  for (std::size_t i = 0; i < count; ++i) {
    if (::mkdirat(current, parts[i].c_str(), 0755) != 0 && errno != EEXIST) {
      ::close(current);
      return std::nullopt;
    }
    const int next = ::openat(current, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::close(current);
    if (next < 0) return std::nullopt;
    current = next;
  }
  return current;
}

bool write_entry(zip_t* archive, zip_uint64_t index, int folder, const std::string& name, mode_t mode) {
  std::unique_ptr<zip_file_t, ZipFileClose> file(zip_fopen_index(archive, index, 0));
  if (!file) return false;
  const Fd out(::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (out.get() < 0) return false;
  std::array<std::uint8_t, 65536> buffer{};
  while (true) {
    const zip_int64_t got = zip_fread(file.get(), buffer.data(), buffer.size());
    if (got < 0) return false;
    if (got == 0) break;
    if (!storage::write_all(out.get(), std::span(buffer.data(), static_cast<std::size_t>(got)))) return false;
  }
  return ::fsync(out.get()) == 0;
}

std::optional<std::string> read_entry_text(zip_t* archive, zip_uint64_t index, std::size_t limit) {
  std::unique_ptr<zip_file_t, ZipFileClose> file(zip_fopen_index(archive, index, 0));
  if (!file) return std::nullopt;
  std::string out(limit + 1, '\0');
  const zip_int64_t got = zip_fread(file.get(), out.data(), out.size());
  if (got < 0 || static_cast<std::size_t>(got) > limit) return std::nullopt;
  out.resize(static_cast<std::size_t>(got));
  return out;
}

// Unpacks every entry below the open folder `root`; false on any refusal.
bool unpack_all(zip_t* archive, int root) {
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  if (count <= 0) return false;
  for (zip_uint64_t index = 0; index < static_cast<zip_uint64_t>(count); ++index) {
    const char* raw_name = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
    if (raw_name == nullptr) return false;
    const std::string_view name = raw_name;
    auto parts = components(name);
    if (!parts) return false;
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) return false;
    const mode_t unix_mode = system == ZIP_OPSYS_UNIX ? static_cast<mode_t>(attributes >> 16) : 0;
    const bool is_folder = name.back() == '/' || S_ISDIR(unix_mode);
    if (is_folder) {
      const auto folder = open_folders(root, *parts, parts->size());
      if (!folder) return false;
      ::close(*folder);
      continue;
    }
    const auto folder = open_folders(root, *parts, parts->size() - 1);
    if (!folder) return false;
    const Fd owned(*folder);
    if (S_ISLNK(unix_mode)) {
      const auto target = read_entry_text(archive, index, 4096);
      if (!target || target->find('\0') != std::string::npos || !link_stays_inside(*parts, *target)) return false;
      if (::symlinkat(target->c_str(), owned.get(), parts->back().c_str()) != 0) return false;
      continue;
    }
    const mode_t mode = (unix_mode & 0111) != 0 ? 0755 : 0644;
    if (!write_entry(archive, index, owned.get(), parts->back(), mode)) return false;
  }
  return true;
}

std::string unique_suffix() {
  std::random_device device;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 16; ++i) out.push_back(kHex[device() & 0x0F]);
  return out;
}

}  // namespace

Expected<std::filesystem::path, std::string> install_root_of(const std::filesystem::path& program_folder) {
  std::error_code error;
  const auto resolved = std::filesystem::canonical(program_folder, error);
  if (error) return tl::unexpected(std::string("install_location"));
  const std::string name = resolved.filename().string();
  if (!name.starts_with("tavrin-") || !is_build_text(std::string_view(name).substr(7))) {
    return tl::unexpected(std::string("install_location"));
  }
  return resolved.parent_path();
}

Expected<std::filesystem::path, std::string> unpack_package(const std::filesystem::path& package,
                                                           const std::filesystem::path& install_root,
                                                           std::string_view build) {
  const std::filesystem::path final_folder = install_root / ("tavrin-" + std::string(build));
  const std::filesystem::path part_folder = install_root / ("tavrin-" + std::string(build) + ".part");
  // A leftover of an interrupted install is not trusted: it goes first.
  (void)storage::remove_tree_strict(part_folder);
  if (::mkdir(part_folder.c_str(), 0755) != 0) return tl::unexpected(std::string("install_location"));
  const auto refuse = [&](const char* name) -> Expected<std::filesystem::path, std::string> {
    (void)storage::remove_tree_strict(part_folder);
    return tl::unexpected(std::string(name));
  };

  int error = 0;
  std::unique_ptr<zip_t, ZipClose> archive(zip_open(package.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error));
  if (!archive) return refuse(kUnpack);
  {
    const Fd root(::open(part_folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (root.get() < 0 || !unpack_all(archive.get(), root.get())) return refuse(kUnpack);
  }

  // Exactly one folder: the program folder, naming its build.
  std::vector<std::filesystem::path> entries;
  std::error_code list_error;
  for (const auto& entry : std::filesystem::directory_iterator(part_folder, list_error)) entries.push_back(entry.path());
  if (list_error || entries.size() != 1 || !storage::is_real_folder(entries.front())) return refuse(kUnpack);
  const std::filesystem::path program = entries.front();
  auto identity = storage::read_whole_file(program / "build");
  std::string named = identity ? *identity : std::string();
  if (!named.empty() && named.back() == '\n') named.pop_back();
  struct stat info {};
  if (!identity || named != build || ::lstat((program / "build").c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return refuse("install_identity");
  }

  (void)storage::remove_tree_strict(final_folder);
  if (::rename(program.c_str(), final_folder.c_str()) != 0) return refuse("install_location");
  (void)storage::remove_tree_strict(part_folder);
  return final_folder;
}

Expected<void, std::string> switch_current(const std::filesystem::path& install_root,
                                           const std::filesystem::path& program_folder) {
  if (program_folder.parent_path() != install_root || !storage::is_real_folder(program_folder)) {
    return tl::unexpected(std::string("install_location"));
  }
  const std::filesystem::path link = install_root / "current";
  const std::filesystem::path fresh = install_root / ("current." + unique_suffix());
  if (::symlink(program_folder.filename().c_str(), fresh.c_str()) != 0) {
    return tl::unexpected(std::string("install_location"));
  }
  if (::rename(fresh.c_str(), link.c_str()) != 0) {
    (void)::unlink(fresh.c_str());
    return tl::unexpected(std::string("install_location"));
  }
  const Fd folder(::open(install_root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() >= 0) (void)::fsync(folder.get());
  return {};
}

}  // namespace tavrin::client_protocol::update
