#include "core/client-protocol/store_files.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/client-protocol/testing/temp_dir.h"

namespace tavrin::client_protocol::storage {
namespace {

using testing::names_in;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

TEST(WriteAtomically, CreatesFoldersReplacesWholeAndLeavesNoTemporaryFile) {
  TempDir dir;
  const auto target = dir / "a/b/values.json";
  ASSERT_TRUE(write_atomically(target, ".tmp", std::string_view("{\"x\":1}")));
  EXPECT_EQ(read_text(target), "{\"x\":1}");
  ASSERT_TRUE(write_atomically(target, ".tmp", std::string_view("{}")));
  EXPECT_EQ(read_text(target), "{}");
  EXPECT_EQ(names_in(dir / "a/b"), std::vector<std::string>{"values.json"});
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(WriteAtomically, ALinkInPlaceOfTheFileIsReplacedAndItsTargetKept) {
  TempDir dir;
  write_text(dir / "outside.txt", "precious");
  std::filesystem::create_symlink(dir / "outside.txt", dir / "values.json");
  ASSERT_TRUE(write_atomically(dir / "values.json", ".tmp", std::string_view("new")));
  EXPECT_FALSE(std::filesystem::is_symlink(dir / "values.json"));
  EXPECT_EQ(read_text(dir / "values.json"), "new");
  EXPECT_EQ(read_text(dir / "outside.txt"), "precious");
}

TEST(WriteAtomically, AFailedRenameKeepsTheOldEntryAndRemovesTheTemporaryFile) {
  TempDir dir;
  write_text(dir / "values.json/inside", "kept");
  auto written = write_atomically(dir / "values.json", ".tmp", std::string_view("new"));
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().call, "renameat");
  EXPECT_EQ(read_text(dir / "values.json/inside"), "kept");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"values.json"});
  // A folder that cannot be made (a file stands in its place).
  write_text(dir / "file", "x");
  EXPECT_FALSE(write_atomically(dir / "file/values.json", ".tmp", std::string_view("new")));
}

TEST(WriteAll, ReportsAFullDevice) {
  const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const std::vector<std::uint8_t> bytes(100, 1);
  auto wrote = write_all(fd, bytes);
  ::close(fd);
  ASSERT_FALSE(wrote);
  EXPECT_EQ(wrote.error().number, ENOSPC);
}

// Runs `body` in a child process with a mount namespace of its own; the
// child's exit code is the result (77 when the namespace is not available).
template <class F>
int in_private_mounts(F body) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(77);
    _exit(body());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

TEST(WriteAtomically, AFullOrReadOnlyFileSystemKeepsTheOldFileWhole) {
  TempDir dir;
  const auto mount_point = dir / "small";
  std::filesystem::create_directories(mount_point);
  const int code = in_private_mounts([&]() -> int {
    if (::mount("tmpfs", mount_point.c_str(), "tmpfs", 0, "size=64k") != 0) return 77;
    const auto target = mount_point / "values.json";
    if (!write_atomically(target, ".tmp", std::string_view("old"))) return 1;
    const std::string big(1 << 20, 'x');
    auto full = write_atomically(target, ".tmp", std::string_view(big));
    if (full || full.error().number != ENOSPC) return 2;
    if (read_text(target) != "old" || names_in(mount_point) != std::vector<std::string>{"values.json"}) return 3;
    if (::mount(nullptr, mount_point.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) return 77;
    auto read_only = write_atomically(target, ".tmp", std::string_view("new"));
    if (read_only || read_only.error().number != EROFS) return 4;
    if (read_text(target) != "old") return 5;
    return 0;
  });
  if (code == 77) GTEST_SKIP() << "no private mounts here";
  EXPECT_EQ(code, 0);
}

TEST(WriteAtomically, PathWithoutAFolderWritesInTheCurrentFolder) {
  TempDir dir;
  const pid_t child = ::fork();
  if (child == 0) {
    if (::chdir(dir.path().c_str()) != 0) _exit(1);
    if (!write_atomically("plain.json", ".tmp", std::string_view("1"))) _exit(2);
    _exit(read_text("plain.json") == "1" ? 0 : 3);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"plain.json"});
}

// A payload of one repeated byte: a reader can tell a whole one from a mix.
bool whole(const std::string& content, std::size_t size) {
  if (content.size() != size) return false;
  return content.find_first_not_of(content[0]) == std::string::npos;
}

TEST(WriteAtomically, RacingWritersAndAReaderOnlyEverSeeWholeFiles) {
  TempDir dir;
  const auto target = dir / "raced.json";
  constexpr std::size_t kSize = 256 * 1024;
  ASSERT_TRUE(write_atomically(target, ".tmp", std::string_view(std::string(kSize, 'a'))));
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    while (!done) {
      if (!whole(read_text(target), kSize)) ++torn;
    }
  });
  std::vector<std::thread> writers;
  for (int w = 0; w < 4; ++w) {
    writers.emplace_back([&, w] {
      const std::string payload(kSize, static_cast<char>('b' + w));
      for (int i = 0; i < 30; ++i) EXPECT_TRUE(write_atomically(target, ".tmp", std::string_view(payload)));
    });
  }
  for (auto& writer : writers) writer.join();
  done = true;
  reader.join();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"raced.json"});
}

TEST(WriteAtomically, AWriterKilledMidSaveLeavesTheOldOrTheNewFileWhole) {
  TempDir dir;
  const auto target = dir / "killed.json";
  constexpr std::size_t kSize = 1024 * 1024;
  ASSERT_TRUE(write_atomically(target, ".tmp", std::string_view(std::string(kSize, 'a'))));
  for (int round = 0; round < 5; ++round) {
    const pid_t child = ::fork();
    if (child == 0) {
      const std::string first(kSize, 'b');
      const std::string second(kSize, 'c');
      for (int i = 0;; ++i) (void)write_atomically(target, ".tmp", std::string_view(i % 2 ? first : second));
    }
    // Paced by reads of the file, not by time: kill the writer somewhere in
    // the middle of one of its saves.
    for (int reads = 0; reads < 3 + round; ++reads) EXPECT_TRUE(whole(read_text(target), kSize));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(whole(read_text(target), kSize));
  }
}

TEST(RemoveTree, NeverFollowsALinkOutOfTheFolder) {
  TempDir dir;
  write_text(dir / "outside/keep.txt", "kept");
  write_text(dir / "victim/a/b/file.txt", "x");
  std::filesystem::create_symlink(dir / "outside", dir / "victim/a/link-to-folder");
  std::filesystem::create_symlink(dir / "outside/keep.txt", dir / "victim/link-to-file");
  std::filesystem::create_symlink(dir / "nowhere", dir / "victim/a/b/dangling");
  ASSERT_TRUE(remove_tree_strict(dir / "victim"));
  EXPECT_FALSE(std::filesystem::exists(dir / "victim"));
  EXPECT_EQ(read_text(dir / "outside/keep.txt"), "kept");
  // A link given as the path is removed itself.
  std::filesystem::create_symlink(dir / "outside", dir / "alias");
  ASSERT_TRUE(remove_tree_strict(dir / "alias"));
  EXPECT_EQ(read_text(dir / "outside/keep.txt"), "kept");
  auto missing = remove_tree_strict(dir / "missing");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().not_found());
}

TEST(TrimFolder, DeletesOldestRegularFilesUntilWithinBudget) {
  TempDir dir;
  // name, size, mtime: ties of time are broken by size, then by name.
  struct File {
    const char* name;
    std::size_t size;
    std::int64_t time;
  };
  for (const auto& f : {File{"new", 100, 300}, File{"old", 100, 100}, File{"mid-small", 50, 200},
                        File{"mid-big", 100, 200}, File{"mid-big2", 100, 200}}) {
    write_text(dir / f.name, std::string(f.size, 'x'));
    testing::set_mtime(dir / f.name, f.time);
  }
  write_text(dir / "sub/huge", std::string(1000, 'x'));
  std::filesystem::create_symlink(dir / "sub/huge", dir / "link");
  trim_folder(dir.path(), 200);
  // 450 bytes: "old" (100), then "mid-small" (50), then "mid-big" (100) go.
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"link", "mid-big2", "new", "sub"}));
  trim_folder(dir / "missing", 0);
}

}  // namespace
}  // namespace tavrin::client_protocol::storage
