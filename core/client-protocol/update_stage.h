#pragma once

// The updater's folder ("update" under the application's data folder): the
// serial of the last accepted feed ("serial"), the device's rollout seed
// ("rollout-seed") and the staging area ("staged") where downloads and
// unpacked candidates are built up. Every name is fixed, so files written by
// other versions of the program are found by these names:
//
//   staged/tavrin-<build>.<ext>      the downloaded package of a build
//   staged/tavrin-<build>.patch      the downloaded patch to a build
//   staged/candidate-<build>.part    a candidate being unpacked or patched
//   staged/candidate-<build>         the finished candidate: exactly one
//                                    folder, the new build's program folder
//   <any file name>.part             a file still being written
//
// Every operation is a blocking file operation (run it on the blocking pool);
// removals never follow a symbolic link.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/client-protocol/random_source.h"
#include "core/client-protocol/store_files.h"

namespace tavrin::client_protocol::update {

// An open file descriptor, closed when dropped. Move-only.
class OwnedFd {
 public:
  OwnedFd() = default;
  explicit OwnedFd(int fd) : fd_(fd) {}
  OwnedFd(OwnedFd&& other) noexcept : fd_(other.release()) {}
  OwnedFd& operator=(OwnedFd&& other) noexcept;
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  ~OwnedFd();
  [[nodiscard]] int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_ = -1;
};

// A ".part" file opened for writing, with the name it takes when complete.
struct OpenPart {
  std::filesystem::path final_path;
  std::filesystem::path part_path;
  OwnedFd file;
};

class UpdateStage {
 public:
  UpdateStage(std::filesystem::path folder, std::string package_extension)
      : folder_(std::move(folder)), extension_(std::move(package_extension)) {}

  [[nodiscard]] const std::filesystem::path& folder() const { return folder_; }
  [[nodiscard]] std::filesystem::path staged() const { return folder_ / "staged"; }

  // The stored serial: an optional "+" and decimal digits, 1 to 2^53 - 1;
  // none for a missing file or anything else.
  [[nodiscard]] std::optional<std::uint64_t> read_serial() const;
  [[nodiscard]] storage::IoResult<void> write_serial(std::uint64_t serial) const;
  // The 16-byte seed; a missing or damaged file is replaced by a new seed.
  [[nodiscard]] storage::IoResult<std::array<std::uint8_t, 16>> rollout_seed(RandomSource& random) const;

  [[nodiscard]] std::filesystem::path patch_path(std::string_view build) const;
  [[nodiscard]] std::filesystem::path package_path(std::string_view build) const;
  [[nodiscard]] std::filesystem::path candidate_part_path(std::string_view build) const;
  [[nodiscard]] std::filesystem::path candidate_path(std::string_view build) const;

  // Creates "staged" and creates or truncates "<final name>.part".
  [[nodiscard]] storage::IoResult<OpenPart> open_patch(std::string_view build) const;
  [[nodiscard]] storage::IoResult<OpenPart> open_package(std::string_view build) const;
  [[nodiscard]] storage::IoResult<OpenPart> open_part(const std::filesystem::path& final_path) const;

  // The candidate's one entry when it is a folder (not a link to one).
  [[nodiscard]] std::optional<std::filesystem::path> candidate_app_folder(std::string_view build) const;
  // Removes the patch's ".part" and final file, then the candidate's ".part"
  // and final folder; failures are ignored.
  void discard(std::string_view build) const;
  // Empties "staged": candidate folders with their contents, every other
  // entry as a file (a link itself); failures on single entries are ignored.
  void sweep() const;

 private:
  std::filesystem::path folder_;
  std::string extension_;
};

}  // namespace tavrin::client_protocol::update
