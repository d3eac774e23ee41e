#include "native/host/chat_photo_encoding.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <future>
#include <string_view>
#include <utility>

#include "core/base/diagnostic_log.h"

namespace tavrin::native_host {
namespace {

using Kind = PictureFailure::Kind;

void log(std::string_view line) { diagnostic_log::log("native", line); }

// The thread "chat-photo-codec": one request at a time, one answer each.
class PhotoCodec final : public app_core::ChatPhotoEncodingPort {
 public:
  explicit PhotoCodec(std::shared_ptr<Worker> worker) : worker_(std::move(worker)) {}

  [[nodiscard]] std::uint8_t encode(std::string photo, std::string folder, app_core::ChatPhotoLimits limits) override {
    auto answer = std::make_shared<std::promise<std::uint8_t>>();
    auto answered = answer->get_future();
    // The job holds the only promise: a job dropped unrun breaks it.
    const bool posted = worker_->post([answer = std::move(answer), photo = std::move(photo),
                                       folder = std::move(folder), limits] {
      answer->set_value(encode_chat_photo(photo, folder, limits));
    });
    if (!posted) return 3;
    try {
      return answered.get();
    } catch (const std::future_error&) {
      return 3;  // the codec ended with the request unanswered
    }
  }

 private:
  std::shared_ptr<Worker> worker_;
};

}  // namespace

PictureResult<void> write_encoded(const std::vector<std::uint8_t>& bytes, const std::string& folder) {
  // O_NOFOLLOW refuses a folder that is a symbolic link to one.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0) return picture_fail(Kind::failed, "folder");
  const int fd = ::openat(dir, "encoded", O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    const int error = errno;
    ::close(dir);
    return picture_fail(Kind::failed, "file", error);
  }
  std::size_t written = 0;
  int error = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : EIO;
      break;
    }
    written += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) (void)::unlinkat(dir, "encoded", 0);
  ::close(dir);
  if (error != 0) return picture_fail(Kind::failed, "write", error);
  return {};
}

std::uint8_t encode_chat_photo(const std::string& photo, const std::string& folder,
                               const app_core::ChatPhotoLimits& limits) {
  auto failure = [](const PictureFailure& f) {
    log("chat_photo_encoding " + picture_failure_text(f));
    return static_cast<std::uint8_t>(static_cast<std::uint8_t>(f.kind) + 1);
  };
  const auto bytes = encode_jpeg(PictureFile{photo}, limits);
  if (!bytes) return failure(bytes.error());
  const auto written = write_encoded(*bytes, folder);
  if (!written) return failure(written.error());
  return 0;
}

std::shared_ptr<app_core::ChatPhotoEncodingPort> make_chat_photo_encoding_port(std::shared_ptr<Worker> codec) {
  return std::make_shared<PhotoCodec>(std::move(codec));
}

}  // namespace tavrin::native_host
