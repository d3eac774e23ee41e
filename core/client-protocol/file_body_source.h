#pragma once

// A regular file as a request body read in pieces: opened once, its size
// taken when it is opened, read with positional reads so every attempt of a
// request starts from the first byte again. A file that shrinks while it is
// sent fails the read (the request then fails) and is remembered, so the
// sender can tell a file fault from a network fault.
//
// Any thread; reads are positional and the descriptor is closed when the last
// holder goes.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "core/base/expected.h"
#include "core/client-protocol/http_request.h"

namespace tavrin::client_protocol {

class FileBodySource final : public BodySource {
 public:
  // Opens a regular file of at most `largest` bytes: "file_missing" when it
  // does not exist, "too_large" above the bound, "file_unreadable" for any
  // other failure. Blocking.
  [[nodiscard]] static Expected<std::shared_ptr<FileBodySource>, std::string> open_blocking(
      const std::filesystem::path& path, std::uint64_t largest);

  ~FileBodySource() override;
  FileBodySource(const FileBodySource&) = delete;
  FileBodySource& operator=(const FileBodySource&) = delete;

  [[nodiscard]] std::uint64_t size() const override { return size_; }
  // Blocking.
  [[nodiscard]] bool read_at(std::uint64_t offset, std::span<std::uint8_t> into) const override;
  // Whether a read failed or found the file shorter than its size.
  [[nodiscard]] bool read_failed() const { return read_failed_.load(); }

 private:
  FileBodySource(int fd, std::uint64_t size) : fd_(fd), size_(size) {}

  int fd_;
  std::uint64_t size_;
  mutable std::atomic<bool> read_failed_{false};
};

}  // namespace tavrin::client_protocol
