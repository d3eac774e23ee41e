#include "native/host/host_start.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace tavrin::native_host {
namespace {

namespace fs = std::filesystem;

// A fresh folder standing for `$XDG_DATA_HOME`, removed afterwards, with the
// variable set for the test and put back after it.
class DataHome : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tavrin-data-home-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    if (const char* was = std::getenv("XDG_DATA_HOME")) saved_ = was;
    ::setenv("XDG_DATA_HOME", root_.c_str(), 1);
  }
  void TearDown() override {
    if (saved_) {
      ::setenv("XDG_DATA_HOME", saved_->c_str(), 1);
    } else {
      ::unsetenv("XDG_DATA_HOME");
    }
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  void put_file(const fs::path& path) { std::ofstream(path) << "not a folder"; }

  fs::path root_;
  std::optional<std::string> saved_;
};

TEST_F(DataHome, TheFolderIsMadeOrTakenWhenItIsAFolder) {
  const auto made = app_data_folder();
  ASSERT_TRUE(made) << made.error().message;
  EXPECT_EQ(*made, (root_ / "tavrin-desktop").string());
  struct stat info {};
  ASSERT_EQ(::stat(made->c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  // A second start takes the folder that stands.
  EXPECT_TRUE(app_data_folder());
}

TEST_F(DataHome, AFileInTheFoldersPlaceIsRefused) {
  const fs::path file = root_ / "tavrin-desktop";
  put_file(file);
  const auto refused = app_data_folder();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "not_a_folder");
  EXPECT_EQ(refused.error().message,
            "the folder " + file.string() + " was not made: something that is not a folder stands there");
}

TEST_F(DataHome, AFileInAParentsPlaceIsRefused) {
  const fs::path parent = root_ / "home";
  put_file(parent);
  ::setenv("XDG_DATA_HOME", parent.c_str(), 1);
  const auto refused = app_data_folder();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "not_a_folder");
  EXPECT_NE(refused.error().message.find(parent.string()), std::string::npos) << refused.error().message;
}

TEST_F(DataHome, ALinkToAFolderIsTaken) {
  fs::create_directory(root_ / "elsewhere");
  fs::create_directory_symlink(root_ / "elsewhere", root_ / "tavrin-desktop");
  EXPECT_TRUE(app_data_folder());
}

}  // namespace
}  // namespace tavrin::native_host
