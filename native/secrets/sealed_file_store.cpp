#include "native/secrets/sealed_file_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ostream>

#include "core/base/diagnostic_log.h"
#include "core/base/panic.h"

namespace tavrin::secrets {
namespace {

constexpr std::size_t kKeyBytes = 32;
constexpr std::size_t kNonceBytes = 12;
constexpr std::size_t kTagBytes = 16;
constexpr std::uint8_t kSealVersion = 1;
constexpr std::string_view kSealLabel = "tavrin-device-only-secret-v1";
constexpr std::size_t kMaxLength = kMaxSecretLength;
// The code of bytes that are not a sealed value of this store.
constexpr std::int64_t kInvalidData = 13;

std::string os_text(int error) { return std::strerror(error); }

void wipe(std::vector<std::uint8_t>& bytes) {
  if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
}

bool is_not_found(int error) { return error == ENOENT || error == ENOTDIR; }

// Closes a descriptor at scope end.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { close(); }
  [[nodiscard]] int get() const { return fd_; }
  [[nodiscard]] bool valid() const { return fd_ >= 0; }
  int close() {
    if (fd_ < 0) return 0;
    const int result = ::close(fd_);
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

struct CipherContext {
  CipherContext() : context(EVP_CIPHER_CTX_new()) {}
  CipherContext(const CipherContext&) = delete;
  CipherContext& operator=(const CipherContext&) = delete;
  ~CipherContext() { EVP_CIPHER_CTX_free(context); }
  EVP_CIPHER_CTX* context;
};

std::vector<std::uint8_t> additional_data(std::string_view name) {
  std::vector<std::uint8_t> data(kSealLabel.begin(), kSealLabel.end());
  data.push_back(0);
  data.insert(data.end(), name.begin(), name.end());
  return data;
}

// The code of the last OpenSSL failure, or `otherwise` when it left none.
std::int64_t openssl_code(std::int64_t otherwise) {
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  return code == 0 ? otherwise : static_cast<std::int64_t>(code);
}

// A name for a temporary file that no other writer uses: the process id, the
// wall clock in nanoseconds and a per-process counter.
std::string temporary_path(const std::string& path) {
  static std::atomic<std::uint64_t> counter{0};
  const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
  return path + "." + std::to_string(::getpid()) + "-" + std::to_string(nanoseconds < 0 ? 0 : nanoseconds) + "-" +
         std::to_string(counter.fetch_add(1));
}

// Makes `path` and its missing parents with mode 0700; returns the errno.
int make_folders(const std::string& path) {
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    if (slash == std::string::npos) break;
  }
  return 0;
}

// Writes `bytes` to a new file under a name unique to this writer, flushes
// it and closes it; answers the temporary path or the errno. The temporary
// file is removed on failure.
Expected<std::string, int> write_temporary(const std::string& path, std::span<const std::uint8_t> bytes) {
  std::string temporary = temporary_path(path);
  Fd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd.valid()) return tl::unexpected(errno);
  int failure = 0;
  for (std::span<const std::uint8_t> rest = bytes; failure == 0 && !rest.empty();) {
    const ssize_t written = ::write(fd.get(), rest.data(), rest.size());
    if (written < 0) {
      if (errno != EINTR) failure = errno;
    } else {
      rest = rest.subspan(static_cast<std::size_t>(written));
    }
  }
  if (failure == 0 && ::fsync(fd.get()) != 0) failure = errno;
  if (fd.close() != 0 && failure == 0) failure = errno;
  if (failure != 0) {
    ::unlink(temporary.c_str());
    return tl::unexpected(failure);
  }
  return temporary;
}

// Reads a whole regular file without following a link at its place; answers
// the errno on failure.
Expected<std::vector<std::uint8_t>, int> read_file(const std::string& path, std::size_t limit) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) return tl::unexpected(errno);
  std::vector<std::uint8_t> bytes;
  std::array<std::uint8_t, 4096> chunk;
  for (;;) {
    const ssize_t got = ::read(fd.get(), chunk.data(), chunk.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      wipe(bytes);
      return tl::unexpected(error);
    }
    if (got == 0) break;
    if (bytes.size() + static_cast<std::size_t>(got) > limit) {
      wipe(bytes);
      return tl::unexpected(EFBIG);
    }
    bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + got);
  }
  ::explicit_bzero(chunk.data(), chunk.size());
  return bytes;
}

Failure key_failure(int error, std::string_view what) {
  return step_failure("key", error, std::string(what) + ": " + os_text(error));
}

}  // namespace

// The store's key: wiped when it goes, printed as "<redacted>".
class SealedFileStore::Key {
 public:
  explicit Key(std::span<const std::uint8_t> bytes) { std::memcpy(bytes_.data(), bytes.data(), kKeyBytes); }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  ~Key() { OPENSSL_cleanse(bytes_.data(), bytes_.size()); }
  [[nodiscard]] std::span<const std::uint8_t> bytes() const { return bytes_; }
  friend std::ostream& operator<<(std::ostream& out, const Key&) { return out << "<redacted>"; }

 private:
  std::array<std::uint8_t, kKeyBytes> bytes_{};
};

namespace {

// Loads the key file; none when it does not exist.
Expected<std::optional<SecretBytes>> load_key_file(const std::string& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) {
    if (errno == ENOENT) return std::optional<SecretBytes>();
    return fail(key_failure(errno, "the key file " + path + " was not opened"));
  }
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) return fail(key_failure(errno, "the key file " + path + " was not examined"));
  // A key that others could read, or that another user owns, is not ours to trust.
  if (!S_ISREG(status.st_mode) || (status.st_mode & 077) != 0 || status.st_uid != ::geteuid()) {
    return fail(step_failure("key", EPERM,
                             "the key file " + path + " is not a regular file of this user closed to others"));
  }
  if (status.st_size != static_cast<off_t>(kKeyBytes)) {
    return fail(step_failure("key", kInvalidData, "the key file " + path + " does not hold a key"));
  }
  std::vector<std::uint8_t> bytes(kKeyBytes);
  std::size_t have = 0;
  while (have < kKeyBytes) {
    const ssize_t got = ::read(fd.get(), bytes.data() + have, kKeyBytes - have);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      const int error = got < 0 ? errno : EIO;
      wipe(bytes);
      return fail(key_failure(error, "the key file " + path + " was not read"));
    }
    have += static_cast<std::size_t>(got);
  }
  return std::optional<SecretBytes>(SecretBytes(std::move(bytes)));
}

// Makes a new key file, unless another maker was first: the new file is
// linked into place, which never replaces a key that already stands.
Expected<SecretBytes> make_key_file(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0) {
    if (const int error = make_folders(path.substr(0, slash)); error != 0) {
      return fail(key_failure(error, "the folder of the key file was not made"));
    }
  }
  std::vector<std::uint8_t> fresh(kKeyBytes);
  if (RAND_bytes(fresh.data(), static_cast<int>(fresh.size())) != 1) {
    return fail(step_failure("key", openssl_code(-1), "no random key was drawn"));
  }
  SecretBytes key(std::move(fresh));
  auto temporary = write_temporary(path, key.bytes());
  if (!temporary) return fail(key_failure(temporary.error(), "the key file " + path + " was not written"));
  const int linked = ::link(temporary->c_str(), path.c_str()) == 0 ? 0 : errno;
  ::unlink(temporary->c_str());
  if (linked == EEXIST) {
    TAVRIN_TRY_ASSIGN(auto standing, load_key_file(path));
    if (!standing) return fail(key_failure(ENOENT, "the key file " + path + " went away while it was made"));
    return *std::move(standing);
  }
  if (linked != 0) return fail(key_failure(linked, "the key file " + path + " was not put in place"));
  return key;
}

}  // namespace

SealedFileStore::SealedFileStore(SecretsPlaces places) : places_(std::move(places)) {}
SealedFileStore::~SealedFileStore() = default;

Expected<std::shared_ptr<const SealedFileStore::Key>> SealedFileStore::key(KeyUse use) const {
  std::lock_guard lock(key_mutex_);
  if (key_ != nullptr) return key_;
  TAVRIN_TRY_ASSIGN(auto loaded, load_key_file(places_.key_file));
  if (!loaded) {
    if (use == KeyUse::read_only) return std::shared_ptr<const Key>();
    TAVRIN_TRY_ASSIGN(auto made, make_key_file(places_.key_file));
    loaded = std::move(made);
  }
  key_ = std::make_shared<const Key>(loaded->bytes());
  return key_;
}

Expected<std::vector<std::uint8_t>> SealedFileStore::seal(std::span<const std::uint8_t> key_bytes,
                                                          std::string_view name,
                                                          std::span<const std::uint8_t> value) {
  if (value.size() > kMaxLength || name.size() > kMaxLength) {
    return fail(step_failure("length", 0, "the value or the name is too long to seal"));
  }
  TAVRIN_CHECK(key_bytes.size() == kKeyBytes);
  std::vector<std::uint8_t> sealed(1 + kNonceBytes + value.size() + kTagBytes);
  sealed[0] = kSealVersion;
  std::uint8_t* nonce = sealed.data() + 1;
  std::uint8_t* body = nonce + kNonceBytes;
  std::uint8_t* tag = body + value.size();
  if (RAND_bytes(nonce, static_cast<int>(kNonceBytes)) != 1) {
    return fail(step_failure("protect", openssl_code(-1), "no nonce was drawn"));
  }
  const std::vector<std::uint8_t> aad = additional_data(name);
  CipherContext cipher;
  int length = 0;
  const bool sealed_ok =
      cipher.context != nullptr &&
      EVP_EncryptInit_ex(cipher.context, EVP_aes_256_gcm(), nullptr, key_bytes.data(), nonce) == 1 &&
      EVP_EncryptUpdate(cipher.context, nullptr, &length, aad.data(), static_cast<int>(aad.size())) == 1 &&
      (value.empty() ||
       EVP_EncryptUpdate(cipher.context, body, &length, value.data(), static_cast<int>(value.size())) == 1) &&
      EVP_EncryptFinal_ex(cipher.context, body + value.size(), &length) == 1 &&
      EVP_CIPHER_CTX_ctrl(cipher.context, EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagBytes), tag) == 1;
  if (!sealed_ok) return fail(step_failure("protect", openssl_code(-1), "the value was not sealed"));
  return sealed;
}

Expected<SecretBytes> SealedFileStore::unseal(std::span<const std::uint8_t> key_bytes, std::string_view name,
                                              std::span<const std::uint8_t> sealed) {
  if (sealed.size() > kMaxLength || name.size() > kMaxLength) {
    diagnostic_log::log("native", "device_only_secrets unsealing_failed too_long");
    return fail(step_failure("length", 0, "the sealed value or the name is too long to open"));
  }
  TAVRIN_CHECK(key_bytes.size() == kKeyBytes);
  auto refuse = [](std::int64_t code) {
    diagnostic_log::log("native", "device_only_secrets unsealing_failed code=" + std::to_string(code));
    return fail(step_failure("unprotect", code, "the stored value did not open"));
  };
  if (sealed.size() < 1 + kNonceBytes + kTagBytes || sealed[0] != kSealVersion) return refuse(kInvalidData);
  const std::uint8_t* nonce = sealed.data() + 1;
  const std::uint8_t* body = nonce + kNonceBytes;
  const std::size_t body_size = sealed.size() - 1 - kNonceBytes - kTagBytes;
  std::array<std::uint8_t, kTagBytes> tag;
  std::memcpy(tag.data(), body + body_size, kTagBytes);
  const std::vector<std::uint8_t> aad = additional_data(name);
  std::vector<std::uint8_t> plain(body_size);
  CipherContext cipher;
  int length = 0;
  const bool opened =
      cipher.context != nullptr &&
      EVP_DecryptInit_ex(cipher.context, EVP_aes_256_gcm(), nullptr, key_bytes.data(), nonce) == 1 &&
      EVP_DecryptUpdate(cipher.context, nullptr, &length, aad.data(), static_cast<int>(aad.size())) == 1 &&
      (body_size == 0 ||
       EVP_DecryptUpdate(cipher.context, plain.data(), &length, body, static_cast<int>(body_size)) == 1) &&
      EVP_CIPHER_CTX_ctrl(cipher.context, EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagBytes), tag.data()) == 1 &&
      EVP_DecryptFinal_ex(cipher.context, plain.data() + body_size, &length) == 1;
  if (!opened) {
    wipe(plain);
    // A wrong tag leaves no OpenSSL error: the bytes are not a value sealed
    // under this key for this name.
    return refuse(openssl_code(kInvalidData));
  }
  return SecretBytes(std::move(plain));
}

Expected<std::optional<SecretBytes>> SealedFileStore::read(std::string_view name) const {
  const std::string path = places_.secrets_folder + "/" + secret_file_name(name);
  auto sealed = read_file(path, kMaxLength + 1 + kNonceBytes + kTagBytes);
  if (!sealed) {
    if (is_not_found(sealed.error())) return std::optional<SecretBytes>();
    return fail(step_failure("read", sealed.error(),
                             "the secret file " + path + " was not read: " + os_text(sealed.error())));
  }
  TAVRIN_TRY_ASSIGN(auto key, key(KeyUse::read_only));
  if (key == nullptr) {
    return fail(key_failure(ENOENT, "a secret is stored but the key file " + places_.key_file + " is missing"));
  }
  TAVRIN_TRY_ASSIGN(auto value, unseal(key->bytes(), name, *sealed));
  return std::optional<SecretBytes>(std::move(value));
}

Expected<void> SealedFileStore::write(std::string_view name, SecretBytes value) const {
  if (value.size() > kMaxLength || name.size() > kMaxLength) {
    return fail(step_failure("length", 0, "the value or the name is too long to seal"));
  }
  TAVRIN_TRY_ASSIGN(auto key, key(KeyUse::make_when_missing));
  TAVRIN_TRY_ASSIGN(auto sealed, seal(key->bytes(), name, value.bytes()));
  if (const int error = make_folders(places_.secrets_folder); error != 0) {
    return fail(step_failure("folder", error,
                             "the folder " + places_.secrets_folder + " was not made: " + os_text(error)));
  }
  const std::string path = places_.secrets_folder + "/" + secret_file_name(name);
  auto temporary = write_temporary(path, sealed);
  if (!temporary) {
    return fail(step_failure("write", temporary.error(),
                             "the secret file " + path + " was not written: " + os_text(temporary.error())));
  }
  if (::rename(temporary->c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary->c_str());
    return fail(step_failure("write", error, "the secret file " + path + " was not put in place: " + os_text(error)));
  }
  return ok();
}

Expected<void> SealedFileStore::remove(std::string_view name) const {
  const std::string path = places_.secrets_folder + "/" + secret_file_name(name);
  // unlink removes a symbolic link itself, never what it points at.
  if (::unlink(path.c_str()) != 0 && !is_not_found(errno)) {
    const int error = errno;
    return fail(step_failure("delete", error, "the secret file " + path + " was not removed: " + os_text(error)));
  }
  return ok();
}

}  // namespace tavrin::secrets
