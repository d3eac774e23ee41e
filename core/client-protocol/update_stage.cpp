#include "core/client-protocol/update_stage.h"

#include "core/client-protocol/store_files.h"
#include "core/client-protocol/update_feed.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace tavrin::client_protocol::update {

namespace {

constexpr std::uint64_t kMaxSerial = 9007199254740991ULL;

storage::IoError io_error(const char* call) { return storage::IoError{errno, call}; }

// "candidate-" and a build text, optionally followed by ".part".
bool is_candidate_name(std::string_view name) {
  static constexpr std::string_view kPrefix = "candidate-";
  if (!name.starts_with(kPrefix)) return false;
  name.remove_prefix(kPrefix.size());
  if (name.ends_with(".part")) name.remove_suffix(5);
  if (name.empty() || name.size() > 20 || name[0] == '0') return false;
  for (const char c : name) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

OwnedFd& OwnedFd::operator=(OwnedFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

OwnedFd::~OwnedFd() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<std::uint64_t> UpdateStage::read_serial() const {
  auto text = storage::read_whole_file(folder_ / "serial");
  if (!text) return std::nullopt;
  std::string_view digits = *text;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  if (value < 1 || value > kMaxSerial) return std::nullopt;
  return value;
}

storage::IoResult<void> UpdateStage::write_serial(std::uint64_t serial) const {
  return storage::write_atomically(folder_ / "serial", ".part", std::to_string(serial));
}

storage::IoResult<std::array<std::uint8_t, 16>> UpdateStage::rollout_seed(RandomSource& random) const {
  static constexpr char kHex[] = "0123456789abcdef";
  std::array<std::uint8_t, 16> seed{};
  if (auto text = storage::read_whole_file(folder_ / "rollout-seed"); text && read_lower_hex(*text, seed)) {
    return seed;
  }
  random.fill(seed);
  std::string text;
  for (const std::uint8_t byte : seed) {
    text.push_back(kHex[byte >> 4]);
    text.push_back(kHex[byte & 0x0F]);
  }
  auto written = storage::write_atomically(folder_ / "rollout-seed", ".part", text);
  if (!written) return tl::unexpected(written.error());
  return seed;
}

std::filesystem::path UpdateStage::patch_path(std::string_view build) const {
  return staged() / ("tavrin-" + std::string(build) + ".patch");
}

std::filesystem::path UpdateStage::package_path(std::string_view build) const {
  return staged() / ("tavrin-" + std::string(build) + "." + extension_);
}

std::filesystem::path UpdateStage::candidate_part_path(std::string_view build) const {
  return staged() / ("candidate-" + std::string(build) + ".part");
}

std::filesystem::path UpdateStage::candidate_path(std::string_view build) const {
  return staged() / ("candidate-" + std::string(build));
}

storage::IoResult<OpenPart> UpdateStage::open_patch(std::string_view build) const {
  return open_part(patch_path(build));
}

storage::IoResult<OpenPart> UpdateStage::open_package(std::string_view build) const {
  return open_part(package_path(build));
}

storage::IoResult<OpenPart> UpdateStage::open_part(const std::filesystem::path& final_path) const {
  auto made = storage::create_folders(final_path.parent_path());
  if (!made) return tl::unexpected(made.error());
  std::filesystem::path part_path = final_path;
  part_path += ".part";
  const int fd = ::open(part_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return tl::unexpected(io_error("open"));
  return OpenPart{final_path, std::move(part_path), OwnedFd(fd)};
}

std::optional<std::filesystem::path> UpdateStage::candidate_app_folder(std::string_view build) const {
  const std::filesystem::path candidate = candidate_path(build);
  if (!storage::is_real_folder(candidate)) return std::nullopt;
  std::error_code error;
  std::vector<std::filesystem::path> entries;
  for (const auto& entry : std::filesystem::directory_iterator(candidate, error)) {
    entries.push_back(entry.path());
    if (entries.size() > 1) return std::nullopt;
  }
  if (error || entries.size() != 1 || !storage::is_real_folder(entries.front())) return std::nullopt;
  return entries.front();
}

void UpdateStage::discard(std::string_view build) const {
  std::filesystem::path patch_part = patch_path(build);
  patch_part += ".part";
  (void)::unlink(patch_part.c_str());
  (void)::unlink(patch_path(build).c_str());
  (void)storage::remove_tree_strict(candidate_part_path(build));
  (void)storage::remove_tree_strict(candidate_path(build));
}

void UpdateStage::sweep() const {
  const int folder = ::open(staged().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0) return;
  OwnedFd owned(folder);
  std::vector<std::string> names;
  {
    const int listing_fd = ::dup(folder);
    if (listing_fd < 0) return;
    DIR* listing = ::fdopendir(listing_fd);
    if (listing == nullptr) {
      ::close(listing_fd);
      return;
    }
    while (const dirent* entry = ::readdir(listing)) {
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(listing);
  }
  for (const auto& name : names) {
    struct stat info {};
    const bool folder_entry =
        ::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
    if (folder_entry && is_candidate_name(name)) {
      (void)storage::remove_tree_at(folder, name.c_str());
    } else {
      (void)::unlinkat(folder, name.c_str(), 0);
    }
  }
}

}  // namespace tavrin::client_protocol::update
