#include "core/client-protocol/file_body_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tavrin::client_protocol {

Expected<std::shared_ptr<FileBodySource>, std::string> FileBodySource::open_blocking(const std::filesystem::path& path,
                                                                                    std::uint64_t largest) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return tl::unexpected(std::string(errno == ENOENT ? "file_missing" : "file_unreadable"));
  // Owned from here on: the descriptor closes with the source.
  struct stat info {};
  const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  std::shared_ptr<FileBodySource> source(
      new FileBodySource(fd, regular ? static_cast<std::uint64_t>(info.st_size) : 0));
  if (!regular) return tl::unexpected(std::string("file_unreadable"));
  if (source->size_ > largest) return tl::unexpected(std::string("too_large"));
  return source;
}

FileBodySource::~FileBodySource() { ::close(fd_); }

bool FileBodySource::read_at(std::uint64_t offset, std::span<std::uint8_t> into) const {
  std::size_t filled = 0;
  while (filled < into.size()) {
    const ssize_t got = ::pread(fd_, into.data() + filled, into.size() - filled,
                                static_cast<off_t>(offset + filled));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      read_failed_.store(true);
      return false;
    }
    filled += static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace tavrin::client_protocol
