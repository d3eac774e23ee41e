#include "native/host/saved_shells.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/runtime/clock.h"

namespace tavrin::native_host {
namespace {

namespace fs = std::filesystem;

class ShellsFolder {
 public:
  ShellsFolder() {
    std::string pattern = (fs::temp_directory_path() / "saved-shells-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~ShellsFolder() { fs::remove_all(path_); }
  [[nodiscard]] fs::path file() const { return path_ / "saved-shells"; }

 private:
  fs::path path_;
};

std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void end_writer(SavedShells& shells) {
  const auto clock = runtime::system_clock();
  ASSERT_FALSE(shells.end()->wait_until(*clock, clock->now() + std::chrono::seconds(10)));
}

TEST(SavedShellsFile, LineRules) {
  auto read = [](std::vector<std::string_view> lines) { return parse_saved_shells(lines); };
  auto shells = read({"2 0a0b", "10 "});
  ASSERT_TRUE(shells);
  EXPECT_EQ(*shells, (Shells{{2, {0x0A, 0x0B}}, {10, {}}}));
  struct Case {
    std::vector<std::string_view> lines;
    std::string reason;
  };
  for (const Case& c : std::vector<Case>{{{"10 ab", "2 ab"}, "order"},
                                         {{"2 ab", "2 ab"}, "order"},
                                         {{"02 ab"}, "line"},
                                         {{"+2 ab"}, "line"},
                                         {{"2 AB"}, "line"},
                                         {{"2 abc"}, "line"},
                                         {{"2"}, "line"},
                                         {{"2 ab\r"}, "line"},
                                         {{"18446744073709551616 ab"}, "line"}}) {
    auto parsed = read(c.lines);
    ASSERT_FALSE(parsed) << c.lines.front();
    EXPECT_EQ(parsed.error(), c.reason) << c.lines.front();
  }
}

// The previous run's shells are given once each and the file is gone at
// load; this run's shells are written in window order, once per change.
TEST(SavedShellsStore, GivenOnceKeptInOrderAcrossRuns) {
  ShellsFolder folder;
  std::ofstream(folder.file()) << "tavrin saved shells 1\n2 0a0b\n10 \n";
  auto shells = SavedShells::load(folder.file());
  ASSERT_TRUE(shells) << shells.error().message;
  EXPECT_FALSE(fs::exists(folder.file()));
  EXPECT_EQ((*shells)->give(2), (std::vector<std::uint8_t>{0x0A, 0x0B}));
  EXPECT_EQ((*shells)->give(2), std::nullopt);
  EXPECT_EQ((*shells)->give(10), std::vector<std::uint8_t>{});
  (*shells)->keep(7, std::vector<std::uint8_t>{0xFF});
  (*shells)->keep(3, std::vector<std::uint8_t>{0x01, 0x02});
  (*shells)->keep(3, std::vector<std::uint8_t>{0x01, 0x02});
  end_writer(**shells);
  EXPECT_EQ(contents(folder.file()), "tavrin saved shells 1\n3 0102\n7 ff\n");

  auto next = SavedShells::load(folder.file());
  ASSERT_TRUE(next);
  EXPECT_EQ((*next)->give(7), (std::vector<std::uint8_t>{0xFF}));
  // Forgetting the only kept shell removes the file.
  (*next)->keep(4, std::vector<std::uint8_t>{0x04});
  (*next)->keep(4, std::nullopt);
  end_writer(**next);
  EXPECT_FALSE(fs::exists(folder.file()));
}

TEST(SavedShellsStore, AnUnreadableFileGivesNothingAndIsRemoved) {
  ShellsFolder folder;
  std::ofstream(folder.file()) << "tavrin saved shells 1\r\n2 0a\r\n";
  auto shells = SavedShells::load(folder.file());
  ASSERT_TRUE(shells);
  EXPECT_EQ((*shells)->give(2), std::nullopt);
  EXPECT_FALSE(fs::exists(folder.file()));
  (*shells)->account_ended();
  end_writer(**shells);
  EXPECT_FALSE(fs::exists(folder.file()));
}

}  // namespace
}  // namespace tavrin::native_host
