#pragma once

// The last step of a file the core downloads or writes next to its place: make
// the written bytes durable, check the size and SHA-256 digest against what
// was expected, and rename the file over its target. Any failure removes the
// temporary file and leaves the target untouched; a job dropped unrun removes
// it too.
//
// Blocking: run `complete` on the blocking pool. A job is owned by one thread
// at a time and runs at most once.

#include <array>
#include <cstdint>
#include <filesystem>

#include "core/base/expected.h"

namespace tavrin::client_protocol {

// 255 placed; 0 not durable, not readable or not moved; 1 wrong size; 2 wrong
// digest.
enum class StagedResult : std::uint8_t { failed = 0, size_differs = 1, digest_differs = 2, placed = 255 };

struct ExpectedContent {
  std::array<std::uint8_t, 32> sha256{};
  std::uint64_t size = 0;
};

// The size and digest of a file, read in pieces of 65,536 bytes: `failed`
// when it cannot be opened or read, else `size_differs`, `digest_differs` or
// `placed` (it matches).
[[nodiscard]] StagedResult check_file_content(const std::filesystem::path& path, const ExpectedContent& expected);

class StagedFile {
 public:
  // Takes over the still-open descriptor of the temporary file.
  StagedFile(std::filesystem::path temporary, std::filesystem::path target, int descriptor)
      : temporary_(std::move(temporary)), target_(std::move(target)), descriptor_(descriptor) {}
  StagedFile(StagedFile&& other) noexcept
      : temporary_(std::move(other.temporary_)), target_(std::move(other.target_)), descriptor_(other.descriptor_) {
    other.descriptor_ = -1;
    other.done_ = true;
  }
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;
  StagedFile& operator=(StagedFile&&) = delete;
  // A job that never ran closes its descriptor and removes the file.
  ~StagedFile() { abandon(); }

  [[nodiscard]] StagedResult complete(const ExpectedContent& expected);
  void abandon();

 private:
  void close_descriptor();

  std::filesystem::path temporary_;
  std::filesystem::path target_;
  int descriptor_ = -1;
  bool done_ = false;
};

}  // namespace tavrin::client_protocol
