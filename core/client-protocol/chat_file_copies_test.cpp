#include "core/client-protocol/chat_file_copies.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <set>
#include <string>

#include "core/client-protocol/testing/temp_dir.h"

namespace tavrin::client_protocol::chat_files {
namespace {

namespace fs = std::filesystem;

class ChatFileCopiesTest : public ::testing::Test {
 protected:
  // A copy of `size` bytes written at `seconds` past the epoch.
  void copy(const std::string& name, std::size_t size, std::int64_t seconds) {
    std::ofstream(folder() / name, std::ios::binary) << std::string(size, 'c');
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (folder() / name).c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
  }
  std::set<std::string> names() const {
    std::set<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder())) out.insert(entry.path().filename().string());
    return out;
  }
  const fs::path& folder() const { return dir_.path(); }

  testing::TempDir dir_;
};

TEST_F(ChatFileCopiesTest, PrunesOldestUnheldCopiesToTheBudget) {
  copy("a", 10, 100);
  copy("b", 20, 200);
  copy("c", 30, 300);
  CopyRegistry registry(folder(), 35);
  registry.prune_to_budget();
  EXPECT_EQ(names(), (std::set<std::string>{"c"}));

  // A held copy is skipped even when it is the oldest.
  copy("d", 10, 50);
  copy("e", 10, 60);
  auto held = registry.enter("d");
  CopyRegistry(folder(), 35).prune_to_budget();  // another registry does not know the hold
  EXPECT_EQ(names(), (std::set<std::string>{"c"}));
  copy("d", 10, 50);
  copy("e", 10, 60);
  // "d" is held: "e" and then "c" go instead.
  registry.prune_to_budget();
  EXPECT_EQ(names(), (std::set<std::string>{"d"}));
}

TEST_F(ChatFileCopiesTest, TiesGoSmallerFirstThenByName) {
  copy("big", 20, 100);
  copy("small", 10, 100);
  copy("z", 5, 100);
  copy("y", 5, 100);
  CopyRegistry registry(folder(), 25);
  registry.prune_to_budget();
  // Total 40: "y" (35), then "z" (30), then "small" (20): within budget.
  EXPECT_EQ(names(), (std::set<std::string>{"big"}));

  auto listed = registry.list();
  ASSERT_TRUE(listed.has_value());
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ(listed->front().size, 20u);
  EXPECT_EQ(listed->front().write_time, 100'000'000'000);
}

TEST_F(ChatFileCopiesTest, SweepsUnheldRetiredCopies) {
  copy("a", 1, 1);
  copy("a.retired", 1, 1);
  copy("b", 1, 1);
  copy("c.tmp", 1, 1);
  copy("h", 1, 1);
  copy("h.retired", 1, 1);
  fs::create_directory(folder() / "f");
  copy("f/inner", 1, 1);
  copy("f.retired", 1, 1);
  // A link named as a copy goes, not what it points at.
  testing::TempDir outside;
  std::ofstream(outside.path() / "keep") << "x";
  fs::create_directory_symlink(outside.path(), folder() / "l");
  copy("l.retired", 1, 1);

  CopyRegistry registry(folder(), 0);
  auto held = registry.enter("h");
  registry.sweep_retired();
  EXPECT_EQ(names(), (std::set<std::string>{"b", "c.tmp", "h", "h.retired"}));
  EXPECT_TRUE(fs::exists(outside.path() / "keep"));

  // Once the hold is released, the next sweep takes it.
  held.reset();
  registry.sweep_retired();
  EXPECT_EQ(names(), (std::set<std::string>{"b", "c.tmp"}));
}

TEST_F(ChatFileCopiesTest, NoFolderDoesNothing) {
  CopyRegistry registry(std::nullopt, 0);
  registry.prune_to_budget();
  registry.sweep_retired();
  EXPECT_EQ(registry.list(), std::nullopt);
  copy("a", 1, 1);
  EXPECT_FALSE(remove_file_and_retired(folder(), ".."));
  EXPECT_TRUE(remove_file_and_retired(folder(), "missing"));
}

TEST(UploadFileNameTest, LastPathSegmentOrTheKindWord) {
  EXPECT_EQ(upload_file_name(std::string("/home/u/Pictures/cat.png"), AttachmentKind::photo), "cat.png");
  EXPECT_EQ(upload_file_name(std::string("report.pdf"), AttachmentKind::file), "report.pdf");
  EXPECT_EQ(upload_file_name(std::string("/home/u/dir/"), AttachmentKind::file), "file");
  EXPECT_EQ(upload_file_name(std::nullopt, AttachmentKind::video), "video");
  EXPECT_EQ(upload_file_name(std::string(), AttachmentKind::photo), "photo");
}

}  // namespace
}  // namespace tavrin::client_protocol::chat_files
