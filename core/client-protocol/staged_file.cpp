#include "core/client-protocol/staged_file.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

namespace tavrin::client_protocol {
namespace {

void remove_quietly(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

}  // namespace

StagedResult check_file_content(const std::filesystem::path& path, const ExpectedContent& expected) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (descriptor < 0) return StagedResult::failed;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> sha(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  bool readable = sha && EVP_DigestInit_ex(sha.get(), EVP_sha256(), nullptr) == 1;
  std::uint64_t size = 0;
  std::vector<std::uint8_t> piece(65'536);
  while (readable) {
    const ssize_t got = ::read(descriptor, piece.data(), piece.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      readable = false;
      break;
    }
    if (got == 0) break;
    size += static_cast<std::uint64_t>(got);
    readable = EVP_DigestUpdate(sha.get(), piece.data(), static_cast<std::size_t>(got)) == 1;
  }
  ::close(descriptor);
  std::array<std::uint8_t, 32> digest{};
  unsigned int length = 0;
  if (!readable || EVP_DigestFinal_ex(sha.get(), digest.data(), &length) != 1) return StagedResult::failed;
  if (size != expected.size) return StagedResult::size_differs;
  if (digest != expected.sha256) return StagedResult::digest_differs;
  return StagedResult::placed;
}

void StagedFile::close_descriptor() {
  if (descriptor_ >= 0) ::close(descriptor_);
  descriptor_ = -1;
}

StagedResult StagedFile::complete(const ExpectedContent& expected) {
  if (done_) return StagedResult::failed;
  done_ = true;
  const bool durable = descriptor_ >= 0 && ::fsync(descriptor_) == 0;
  close_descriptor();
  if (!durable) {
    remove_quietly(temporary_);
    return StagedResult::failed;
  }
  const StagedResult checked = check_file_content(temporary_, expected);
  if (checked != StagedResult::placed) {
    remove_quietly(temporary_);
    return checked;
  }
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
    remove_quietly(temporary_);
    return StagedResult::failed;
  }
  return StagedResult::placed;
}

void StagedFile::abandon() {
  close_descriptor();
  if (done_) return;
  done_ = true;
  remove_quietly(temporary_);
}

}  // namespace tavrin::client_protocol
