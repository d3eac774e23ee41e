#include "native/secrets/sealed_file_store.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "native/secrets/secrets_test_support.h"

namespace tavrin::secrets {
namespace {

namespace fs = std::filesystem;
using testing::LogCapture;
using testing::TemporaryFolder;

std::vector<std::uint8_t> file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void put_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

SecretBytes bytes_of(std::string_view text) { return SecretBytes::from_text(text); }

class SealedFileStoreTest : public ::testing::Test {
 protected:
  TemporaryFolder data_;
  SecretsPlaces places_ = secrets_places(data_.path());
  SealedFileStore store_{places_};
};

TEST(SecretFileName, IsTheLowerCaseHexOfTheNameBytes) {
  EXPECT_EQ(secret_file_name("ab"), "6162");
  EXPECT_EQ(secret_file_name(""), "");
  EXPECT_EQ(secret_file_name("\xC3\xA9\x7F"), "c3a97f");
  EXPECT_EQ(secret_file_name(std::string_view("\0\xFF", 2)), "00ff");
}

TEST(SecretBytesPrinting, NeverShowsTheValue) {
  EXPECT_EQ(::testing::PrintToString(bytes_of("hunter2")), "<redacted>");
}

TEST_F(SealedFileStoreTest, ValuesComeBackAsWritten) {
  const std::vector<std::uint8_t> large(70000, 0xA5);
  struct Case {
    std::string name;
    std::vector<std::uint8_t> value;
  };
  const std::vector<Case> cases = {
      {"ab", {'x'}},
      {"login_session", {0, 1, 0, 2}},
      {"\xED\x95\x9C\xEA\xB8\x80 key", {}},
      {"large", large},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(store_.write(c.name, SecretBytes(std::span(c.value)))) << c.name;
    auto read = store_.read(c.name);
    ASSERT_TRUE(read);
    ASSERT_TRUE(read->has_value());
    EXPECT_TRUE(std::equal((*read)->bytes().begin(), (*read)->bytes().end(), c.value.begin(), c.value.end()));
  }
  // Another store over the same folder (the next run) opens them with the key file.
  SealedFileStore next_run(places_);
  auto again = next_run.read("login_session");
  ASSERT_TRUE(again && again->has_value());
  EXPECT_EQ(**again, SecretBytes(std::vector<std::uint8_t>{0, 1, 0, 2}));
}

TEST_F(SealedFileStoreTest, TheSecretNamedAbLivesSealedInTheFile6162) {
  const std::string value = "device only value 0123456789";
  ASSERT_TRUE(store_.write("ab", bytes_of(value)));
  const std::string path = places_.secrets_folder + "/6162";
  ASSERT_TRUE(fs::is_regular_file(path));
  const std::vector<std::uint8_t> stored = file_bytes(path);
  EXPECT_EQ(std::search(stored.begin(), stored.end(), value.begin(), value.end()), stored.end())
      << "the value is in the clear";
  EXPECT_EQ(stored.size(), 1 + 12 + value.size() + 16);

  struct stat status {};
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(places_.key_file.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  EXPECT_EQ(status.st_size, 32);
  ASSERT_EQ(::stat(places_.secrets_folder.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700u);
  // Only the file itself: no temporary file is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(places_.secrets_folder), fs::directory_iterator()), 1);
}

TEST_F(SealedFileStoreTest, AMissingSecretIsNoneAndReadingMakesNothing) {
  auto read = store_.read("never_written");
  ASSERT_TRUE(read);
  EXPECT_FALSE(read->has_value());
  EXPECT_FALSE(fs::exists(places_.secrets_folder));
  EXPECT_FALSE(fs::exists(places_.key_file));
  // Removing what was never written succeeds too.
  EXPECT_TRUE(store_.remove("never_written"));
}

TEST_F(SealedFileStoreTest, AWriteReplacesAndARemoveForgets) {
  ASSERT_TRUE(store_.write("consent", bytes_of("1")));
  ASSERT_TRUE(store_.write("consent", bytes_of("22")));
  EXPECT_EQ(**store_.read("consent"), bytes_of("22"));
  ASSERT_TRUE(store_.remove("consent"));
  EXPECT_FALSE(store_.read("consent")->has_value());
  EXPECT_TRUE(store_.remove("consent"));
}

TEST_F(SealedFileStoreTest, TheEmptyNameDenotesTheFolderItself) {
  EXPECT_FALSE(store_.read("")->has_value());  // no folder yet
  ASSERT_TRUE(store_.write("other", bytes_of("v")));
  auto read = store_.read("");
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().code, "read");
  EXPECT_EQ(failure_text(read.error()), "read:" + std::to_string(EISDIR));
}

TEST_F(SealedFileStoreTest, AFileCopiedUnderAnotherNameDoesNotOpen) {
  ASSERT_TRUE(store_.write("ab", bytes_of("value of ab")));
  fs::copy_file(places_.secrets_folder + "/6162", places_.secrets_folder + "/6364");  // "cd"
  LogCapture capture;
  auto read = store_.read("cd");
  const std::string log = capture.finish();
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().code, "unprotect");
  EXPECT_EQ(failure_text(read.error()), "unprotect:13");
  EXPECT_NE(log.find("tavrin native device_only_secrets unsealing_failed code=13\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("value of ab"), std::string::npos);
}

TEST_F(SealedFileStoreTest, DamagedFilesAnswerUnprotectAndTheReaderAnswersNone) {
  ASSERT_TRUE(store_.write("ab", bytes_of("value of ab")));
  const std::string path = places_.secrets_folder + "/6162";
  const std::vector<std::uint8_t> good = file_bytes(path);
  std::vector<std::uint8_t> flipped = good;
  flipped.back() ^= 0x01;
  std::vector<std::uint8_t> other_version = good;
  other_version[0] = 2;
  const std::vector<std::vector<std::uint8_t>> damaged = {
      flipped, other_version, {good.begin(), good.begin() + 20}, {}, {'p', 'l', 'a', 'i', 'n'}};
  DeviceOnlySecretsReader reader(std::make_shared<SealedFileStore>(places_));
  for (const auto& bytes : damaged) {
    put_file(path, bytes);
    auto read = store_.read("ab");
    ASSERT_FALSE(read);
    EXPECT_EQ(failure_text(read.error()), "unprotect:13");
    LogCapture capture;
    EXPECT_FALSE(reader.read("ab").has_value());
    const std::string log = capture.finish();
    EXPECT_NE(log.find("device_only_secrets unsealing_failed code=13\n"
                       "tavrin native device_only_secrets read_failed unprotect:13\n"),
              std::string::npos)
        << log;
  }
}

TEST_F(SealedFileStoreTest, SymbolicLinksAreNeverFollowed) {
  ASSERT_TRUE(store_.write("ab", bytes_of("a")));
  const std::string target = data_.path() + "/outside";
  put_file(target, {'k', 'e', 'e', 'p'});
  const std::string link = places_.secrets_folder + "/" + secret_file_name("linked");
  fs::create_symlink(target, link);

  auto read = store_.read("linked");
  ASSERT_FALSE(read);
  EXPECT_EQ(failure_text(read.error()), "read:" + std::to_string(ELOOP));
  ASSERT_TRUE(store_.remove("linked"));
  EXPECT_FALSE(fs::is_symlink(link));
  EXPECT_EQ(file_bytes(target), (std::vector<std::uint8_t>{'k', 'e', 'e', 'p'}));

  // A key file that is a link is refused rather than read through.
  TemporaryFolder other;
  SecretsPlaces linked_key = secrets_places(other.path());
  fs::create_symlink(places_.key_file, linked_key.key_file);
  auto written = SealedFileStore(linked_key).write("x", bytes_of("y"));
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().code, "key");
}

TEST_F(SealedFileStoreTest, AKeyFileOpenToOthersIsRefused) {
  ASSERT_TRUE(store_.write("ab", bytes_of("a")));
  ASSERT_EQ(::chmod(places_.key_file.c_str(), 0644), 0);
  SealedFileStore next_run(places_);
  auto read = next_run.read("ab");
  ASSERT_FALSE(read);
  EXPECT_EQ(failure_text(read.error()), "key:" + std::to_string(EPERM));
  EXPECT_FALSE(next_run.write("cd", bytes_of("c")));
}

TEST_F(SealedFileStoreTest, ASecretWithoutItsKeyFileFailsAtTheKeyStep) {
  ASSERT_TRUE(store_.write("ab", bytes_of("a")));
  fs::remove(places_.key_file);
  auto read = SealedFileStore(places_).read("ab");
  ASSERT_FALSE(read);
  EXPECT_EQ(failure_text(read.error()), "key:" + std::to_string(ENOENT));
}

TEST_F(SealedFileStoreTest, AWriteWhoseFolderCannotBeMadeFailsAtTheFolderStep) {
  put_file(data_.path() + "/blocker", {'x'});
  SecretsPlaces blocked{data_.path() + "/blocker/device-only-secrets", places_.key_file};
  auto written = SealedFileStore(blocked).write("ab", bytes_of("a"));
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().code, "folder");
  EXPECT_EQ(failure_text(written.error()), "folder:" + std::to_string(ENOTDIR));
  EXPECT_EQ(file_bytes(data_.path() + "/blocker"), (std::vector<std::uint8_t>{'x'}));
}

TEST(SealedValue, OpensOnlyUnderItsKeyAndName) {
  const std::vector<std::uint8_t> key(32, 7);
  const std::vector<std::uint8_t> other_key(32, 8);
  const std::vector<std::uint8_t> value = {1, 2, 3};
  auto sealed = SealedFileStore::seal(key, "n", value);
  ASSERT_TRUE(sealed);
  auto again = SealedFileStore::seal(key, "n", value);
  EXPECT_NE(*sealed, *again) << "each seal draws a fresh nonce";
  EXPECT_EQ(*SealedFileStore::unseal(key, "n", *sealed), SecretBytes(std::span(value)));
  EXPECT_FALSE(SealedFileStore::unseal(key, "m", *sealed));
  EXPECT_FALSE(SealedFileStore::unseal(other_key, "n", *sealed));
}

// Racing writers of one name each finish, and the last rename wins: every
// read sees one whole value. Racing first writers agree on one key.
TEST(SealedFileStoreConcurrency, RacingWritersLeaveOneWholeValueUnderOneKey) {
  TemporaryFolder data;
  const SecretsPlaces places = secrets_places(data.path());
  const std::vector<std::string> values = {std::string(300, 'a'), std::string(500, 'b')};
  std::vector<std::thread> writers;
  for (const std::string& value : values) {
    writers.emplace_back([&places, value] {
      SealedFileStore store(places);  // each with its own key cache, as two processes
      for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(store.write("shared", SecretBytes::from_text(value)));
        auto read = store.read("shared");
        ASSERT_TRUE(read && read->has_value());
        const std::size_t size = (*read)->size();
        EXPECT_TRUE(size == 300 || size == 500);
      }
    });
  }
  for (std::thread& writer : writers) writer.join();
  auto last = SealedFileStore(places).read("shared");
  ASSERT_TRUE(last && last->has_value());
  EXPECT_TRUE(**last == SecretBytes::from_text(values[0]) || **last == SecretBytes::from_text(values[1]));
  EXPECT_EQ(std::distance(fs::directory_iterator(places.secrets_folder), fs::directory_iterator()), 1);
  EXPECT_EQ(std::distance(fs::directory_iterator(data.path()), fs::directory_iterator()), 2);
}

TEST(DeviceOnlySecretsOpening, WithoutASessionBusTheSealedFilesAreUsedAndSaidSo) {
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tavrin-no-bus", 1);
  TemporaryFolder data;
  LogCapture capture;
  auto port = open_device_only_secrets(data.path());
  const std::string log = capture.finish();
  EXPECT_EQ(port->kind(), StoreKind::sealed_file);
  EXPECT_NE(log.find("tavrin native device_only_secrets store=sealed_file reason=unavailable: "), std::string::npos)
      << log;
  ASSERT_TRUE(port->write("ab", SecretBytes::from_text("v")));
  EXPECT_TRUE(fs::exists(data.path() + "/device-only-secrets/6162"));
}

}  // namespace
}  // namespace tavrin::secrets
