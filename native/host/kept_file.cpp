#include "native/host/kept_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "core/base/cbor_reader.h"
#include "core/base/diagnostic_log.h"
#include "core/base/thread_name.h"
#include "core/client-protocol/store_files.h"

namespace tavrin::native_host {
namespace {

namespace storage = client_protocol::storage;

}  // namespace

void log_unreadable(const KeptFileDescription& description, std::string_view reason) {
  diagnostic_log::log("native", std::string(description.subject) + " unreadable " + std::string(reason));
}

std::optional<std::vector<std::string>> read_kept_lines(const KeptFileDescription& description,
                                                        const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    if (errno == ENOENT) return std::nullopt;
    log_unreadable(description, "not_read code=" + std::to_string(errno));
    return std::nullopt;
  }
  // One byte past the largest size tells a file that is too long.
  std::string text;
  text.resize(description.largest + 1);
  std::size_t filled = 0;
  int failure = 0;
  while (filled < text.size()) {
    const ssize_t got = ::read(fd, text.data() + filled, text.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      failure = errno;
      break;
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  ::close(fd);
  if (failure != 0) {
    log_unreadable(description, "not_read code=" + std::to_string(failure));
    return std::nullopt;
  }
  if (filled > description.largest) {
    log_unreadable(description, "too_long");
    return std::nullopt;
  }
  text.resize(filled);
  if (!drawing_wire::cbor::is_well_formed_utf8(text)) {
    log_unreadable(description, "not_text");
    return std::nullopt;
  }
  if (!text.empty() && text.back() != '\n') {
    log_unreadable(description, "open_line");
    return std::nullopt;
  }
  const std::size_t first_end = text.find('\n');
  if (text.empty() || std::string_view(text).substr(0, first_end) != description.first_line) {
    log_unreadable(description, "first_line");
    return std::nullopt;
  }
  std::vector<std::string> lines;
  for (std::size_t start = first_end + 1; start < text.size();) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

KeptFile::KeptFile(std::string subject, std::filesystem::path path)
    : subject_(std::move(subject)), path_(std::move(path)), ending_(std::make_shared<app_core::ThreadEnding>(subject_)) {}

Expected<std::unique_ptr<KeptFile>> KeptFile::start(std::string subject, std::filesystem::path path) {
  std::unique_ptr<KeptFile> file(new KeptFile(std::move(subject), std::move(path)));
  try {
    file->thread_ = std::thread([raw = file.get()] { raw->run(); });
  } catch (const std::system_error& error) {
    return fail("thread_start", "the OS gave no thread for the file of " + file->subject_ + ": " + error.what());
  }
  return file;
}

KeptFile::~KeptFile() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void KeptFile::replace(std::optional<std::string> content) {
  {
    std::lock_guard lock(mutex_);
    content_ = std::move(content);
    pending_ = true;
  }
  wake_.notify_one();
}

std::shared_ptr<app_core::ThreadEnding> KeptFile::end() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  return ending_;
}

void KeptFile::run() {
  base::set_current_thread_name("kept " + subject_);
  for (;;) {
    std::optional<std::string> content;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return pending_ || stop_; });
      if (!pending_) break;
      content = std::move(content_);
      content_.reset();
      pending_ = false;
    }
    write(content);
  }
  ending_->mark_ended();
}

void KeptFile::write(const std::optional<std::string>& content) const {
  if (content) {
    auto written = storage::write_atomically(path_, ".kept", std::string_view(*content));
    if (!written) diagnostic_log::log("native", subject_ + " write_failed code=" + std::to_string(written.error().number));
    return;
  }
  if (::unlink(path_.c_str()) != 0 && errno != ENOENT) {
    diagnostic_log::log("native", subject_ + " not_removed code=" + std::to_string(errno));
  }
}

}  // namespace tavrin::native_host
