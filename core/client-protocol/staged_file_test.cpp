#include "core/client-protocol/staged_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <openssl/sha.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "core/client-protocol/testing/temp_dir.h"

namespace tavrin::client_protocol {
namespace {

std::string read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class StagedFileTest : public ::testing::Test {
 protected:
  // A temporary file holding `content`, its descriptor still open.
  StagedFile staged(const std::string& content) {
    const int descriptor = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    EXPECT_GE(descriptor, 0);
    EXPECT_EQ(::write(descriptor, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    return StagedFile(temporary_, target_, descriptor);
  }
  static ExpectedContent expected_of(const std::string& content) {
    ExpectedContent expected;
    SHA256(reinterpret_cast<const unsigned char*>(content.data()), content.size(), expected.sha256.data());
    expected.size = content.size();
    return expected;
  }
  void SetUp() override { std::ofstream(target_, std::ios::binary) << "old"; }

  testing::TempDir dir_;
  std::filesystem::path temporary_ = dir_.path() / "file.partial";
  std::filesystem::path target_ = dir_.path() / "file";
};

TEST_F(StagedFileTest, AMatchingFileReplacesTheTarget) {
  // Larger than one read piece, so the digest runs over several.
  std::string content(200'000, 'x');
  content[150'000] = 'y';
  auto job = staged(content);
  EXPECT_EQ(job.complete(expected_of(content)), StagedResult::placed);
  EXPECT_EQ(read_all(target_), content);
  EXPECT_FALSE(std::filesystem::exists(temporary_));
}

TEST_F(StagedFileTest, MismatchesRemoveTheTemporaryFile) {
  const std::string content = "hello world";
  struct Case {
    std::string written;
    StagedResult result;
  };
  for (const Case& c :
       {Case{content.substr(1), StagedResult::size_differs}, Case{"hello_world", StagedResult::digest_differs}}) {
    auto job = staged(c.written);
    EXPECT_EQ(job.complete(expected_of(content)), c.result) << c.written;
    EXPECT_FALSE(std::filesystem::exists(temporary_));
    EXPECT_EQ(read_all(target_), "old");
  }
}

TEST_F(StagedFileTest, FailuresAndAbandonedJobs) {
  { auto job = staged("unused"); }
  EXPECT_FALSE(std::filesystem::exists(temporary_));

  // A target that is a folder cannot be replaced by a rename.
  std::filesystem::remove(target_);
  std::filesystem::create_directory(target_);
  std::filesystem::create_directory(target_ / "inside");
  auto job = staged("data");
  EXPECT_EQ(job.complete(expected_of("data")), StagedResult::failed);
  EXPECT_FALSE(std::filesystem::exists(temporary_));
  EXPECT_TRUE(std::filesystem::is_directory(target_));

  EXPECT_EQ(check_file_content(dir_.path() / "missing", expected_of("")), StagedResult::failed);
}

}  // namespace
}  // namespace tavrin::client_protocol
