#include "core/client-protocol/attachment_download.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <utility>

#include "core/client-protocol/authorized_stream.h"
#include "core/client-protocol/stop_flag.h"

namespace tavrin::client_protocol::attachment {
namespace {

using Fetched = Expected<std::vector<std::uint8_t>, UploadError>;
using Done = Expected<void, UploadError>;

std::atomic<std::uint64_t> download_counter{0};

std::string origin_of(const AttachmentContext& context) { return context.origin ? context.origin() : std::string(); }

UploadError transport() { return UploadError::transport(); }

// A stream's body failure as the download reports it.
std::optional<UploadError> body_failure(const ChunkRead& chunk, std::uint16_t status) {
  if (std::holds_alternative<OverBound>(chunk)) return UploadError::body_over_bound(status);
  if (std::holds_alternative<TransportError>(chunk)) return transport();
  return std::nullopt;
}

runtime::Async<Expected<StreamingAnswer, UploadError>> open_stream(AttachmentContext context, HttpRequest request,
                                                                   BodyBound bound) {
  StreamingBound streaming;
  streaming.open_budget = bound.limit;
  streaming.bound = bound;
  auto opened = co_await open_authorized_stream(context.authorization, std::move(request),
                                                kAuthorizedStreamStallSeconds, streaming, context.scope_ended);
  if (!opened) co_return tl::unexpected(UploadError::from_request_failure(opened.error()));
  if (!opened->head.is_success()) co_return tl::unexpected(UploadError::http(opened->head.status));
  co_return std::move(*opened);
}

bool is_transient_failure(const Done& done) { return !done && done.error().is_transient(); }

// The partial file of one download run: its descriptor and path, shared with
// the blocking jobs; the run's stop flag gates every step. A run that ends in
// any way other than the rename removes the file: when abandoned (its task
// aborted), at once on the thread that drops it, after stopping the flag so
// that no queued step touches the file again.
class PartialFile {
 public:
  PartialFile(std::filesystem::path path, StopFlag flag) : path_(std::move(path)), flag_(std::move(flag)) {}
  PartialFile(const PartialFile&) = delete;
  PartialFile& operator=(const PartialFile&) = delete;
  ~PartialFile() {
    flag_.stop();
    if (fd_ >= 0) ::close(fd_);
    if (!renamed_) ::unlink(path_.c_str());
  }

  // Blocking steps, each under the flag.
  bool create() {
    return flag_.run_unless_stopped([this] {
             fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
             return fd_ >= 0;
           }).value_or(false);
  }
  bool write(const std::vector<std::uint8_t>& bytes) {
    return flag_.run_unless_stopped([this, &bytes] {
             std::size_t done = 0;
             while (done < bytes.size()) {
               const ssize_t wrote = ::write(fd_, bytes.data() + done, bytes.size() - done);
               if (wrote < 0 && errno == EINTR) continue;
               if (wrote <= 0) return false;
               done += static_cast<std::size_t>(wrote);
             }
             return true;
           }).value_or(false);
  }
  bool finish(const std::filesystem::path& destination) {
    return flag_.run_unless_stopped([this, &destination] {
             const bool synced = ::fsync(fd_) == 0;
             const bool closed = ::close(fd_) == 0;
             fd_ = -1;
             if (!synced || !closed) return false;
             if (::rename(path_.c_str(), destination.c_str()) != 0) return false;
             renamed_ = true;
             return true;
           }).value_or(false);
  }

 private:
  const std::filesystem::path path_;
  const StopFlag flag_;
  int fd_ = -1;
  bool renamed_ = false;
};

runtime::Async<Done> download_once(AttachmentContext context, std::string reference, AttachmentVariant variant,
                                   std::filesystem::path destination) {
  auto url = download_url(origin_of(context), reference, variant);
  if (!url) co_return tl::unexpected(UploadError::invalid_reference());
  HttpRequest request;
  request.url = std::move(*url);
  const BodyBound bound = download_bound(reference, variant);
  auto opened = co_await open_stream(context, std::move(request), bound);
  if (!opened) co_return tl::unexpected(std::move(opened.error()));
  const std::uint16_t status = opened->head.status;
  std::unique_ptr<AnswerBody> body = std::move(opened->body);

  const std::string unique =
      std::to_string(::getpid()) + "-" + std::to_string(download_counter.fetch_add(1, std::memory_order_relaxed));
  auto partial = std::make_shared<PartialFile>(partial_path(destination, unique), StopFlag());
  auto create = [partial] { return partial->create(); };
  const auto created = co_await runtime::run_blocking(std::move(create));
  if (!created.value_or(false)) co_return tl::unexpected(transport());

  for (;;) {
    ChunkRead chunk = co_await body->next_chunk();
    if (auto* bytes = std::get_if<std::vector<std::uint8_t>>(&chunk)) {
      if (bytes->empty()) continue;
      auto write = [partial, piece = std::move(*bytes)] { return partial->write(piece); };
      const auto wrote = co_await runtime::run_blocking(std::move(write));
      if (!wrote.value_or(false)) co_return tl::unexpected(transport());
      continue;
    }
    if (auto failure = body_failure(chunk, status)) co_return tl::unexpected(std::move(*failure));
    break;
  }
  body.reset();
  auto finish = [partial, destination] { return partial->finish(destination); };
  const auto finished = co_await runtime::run_blocking(std::move(finish));
  if (!finished.value_or(false)) co_return tl::unexpected(transport());
  co_return Done{};
}

}  // namespace

std::filesystem::path partial_path(const std::filesystem::path& destination, std::string_view unique) {
  std::filesystem::path partial = destination;
  partial += ".partial.";
  partial += std::string(unique);
  return partial;
}

runtime::Async<Fetched> fetch_bytes(AttachmentContext context, std::string reference, AttachmentVariant variant,
                                    std::optional<std::uint64_t> count) {
  auto url = download_url(origin_of(context), reference, variant);
  if (!url) co_return tl::unexpected(UploadError::invalid_reference());
  const BodyBound bound = download_bound(reference, variant);
  HttpRequest request;
  request.url = std::move(*url);
  if (!count) {
    auto authorization = context.authorization;
    auto sent = co_await authorization->send(std::move(request), bound, context.scope_ended);
    if (!sent) co_return tl::unexpected(UploadError::from_request_failure(sent.error()));
    if (!sent->body) co_return tl::unexpected(UploadError::body_over_bound(sent->head.status));
    if (!sent->is_success()) co_return tl::unexpected(UploadError::http(sent->head.status));
    co_return std::move(*sent->body);
  }

  const std::uint64_t wanted = *count;
  request.headers.set_text("Range", "bytes=0-" + std::to_string(wanted == 0 ? 0 : wanted - 1));
  auto opened = co_await open_stream(context, std::move(request), bound);
  if (!opened) co_return tl::unexpected(std::move(opened.error()));
  const std::uint16_t status = opened->head.status;
  std::unique_ptr<AnswerBody> body = std::move(opened->body);
  std::vector<std::uint8_t> held;
  // A server that ignores the range still gives no more than asked for.
  while (held.size() < wanted) {
    ChunkRead chunk = co_await body->next_chunk();
    if (auto* bytes = std::get_if<std::vector<std::uint8_t>>(&chunk)) {
      held.insert(held.end(), bytes->begin(), bytes->end());
      continue;
    }
    if (auto failure = body_failure(chunk, status)) co_return tl::unexpected(std::move(*failure));
    break;
  }
  if (held.size() > wanted) held.resize(static_cast<std::size_t>(wanted));
  co_return held;
}

runtime::Async<Done> download_to_file(AttachmentContext context, std::string reference, AttachmentVariant variant,
                                      std::filesystem::path destination) {
  auto done = co_await download_once(std::move(context), std::move(reference), variant, std::move(destination));
  co_return done;
}

runtime::Async<Done> download_to_file_retrying(AttachmentContext context, std::string reference,
                                               AttachmentVariant variant, std::filesystem::path destination) {
  auto first = co_await download_once(context, reference, variant, destination);
  if (!is_transient_failure(first)) co_return first;
  auto second = co_await download_once(std::move(context), std::move(reference), variant, std::move(destination));
  co_return second;
}

runtime::Async<PictureFetch> fetch_picture(AttachmentContext context, std::string reference) {
  const std::optional<std::uint64_t> whole;
  auto fetched = co_await fetch_bytes(context, reference, AttachmentVariant::thumbnail, whole);
  if (!fetched && fetched.error().is_transient()) {
    fetched = co_await fetch_bytes(std::move(context), std::move(reference), AttachmentVariant::thumbnail, whole);
  }
  co_return classify_picture(std::move(fetched));
}

}  // namespace tavrin::client_protocol::attachment
