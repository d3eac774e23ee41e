#include "core/client-protocol/small_helpers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/base/json_text.h"

namespace tavrin::client_protocol {

Expected<json::JsonValue> json_object_of_text(std::string_view text, std::string kind) {
  auto parsed = json::parse(text);
  if (!parsed) return fail(std::move(kind), std::move(parsed.error().message));
  if (!parsed->is_object()) return fail(std::move(kind), "not an object");
  return std::move(*parsed);
}

Expected<void, int> touch_file_blocking(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return tl::unexpected(errno);
  const struct timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
  const int result = ::futimens(fd, times);
  const int error = errno;
  ::close(fd);
  if (result != 0) return tl::unexpected(error);
  return {};
}

}  // namespace tavrin::client_protocol
