#include "native/host/window_places.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/base/diagnostic_log.h"
#include "core/runtime/clock.h"

namespace tavrin::native_host {
namespace {

namespace fs = std::filesystem;

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "window-places-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempFolder() { fs::remove_all(path_); }
  [[nodiscard]] fs::path file(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

void write_file(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The reason logged for a file holding `text`, or "" when it read.
std::string unreadable_reason(const std::string& text) {
  TempFolder folder;
  const auto path = folder.file("window-places");
  write_file(path, text);
  testing::internal::CaptureStderr();
  const auto entries = read_kept_file<WindowPlaceEntries>(kWindowPlacesFile, path, parse_window_places);
  diagnostic_log::wait(std::chrono::steady_clock::now() + std::chrono::seconds(5));
  const std::string logged = testing::internal::GetCapturedStderr();
  if (entries) return "";
  const std::string marker = "window_places unreadable ";
  const auto at = logged.find(marker);
  if (at == std::string::npos) return "<no line>";
  return logged.substr(at + marker.size(), logged.find('\n', at) - at - marker.size());
}

// Waits for the kept file's writer to write what is pending and end.
void end_writer(WindowPlaces& places) {
  const auto clock = runtime::system_clock();
  ASSERT_FALSE(places.end()->wait_until(*clock, clock->now() + std::chrono::seconds(10)));
}

TEST(WindowPlacesFile, ReadingFaults) {
  const std::string head = "tavrin window places 1\n";
  struct Case {
    const char* name;
    std::string text;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"a place", head + "0a0b -5 -20 800 600 1\n", ""},
      {"no places", head, ""},
      {"width 0", head + "0a 0 0 0 600 0\n", "bounds"},
      {"seventh field", head + "0a 0 0 10 10 0 x\n", "line"},
      {"flag 2", head + "0a 0 0 10 10 2\n", "line"},
      {"plus sign", head + "0a +5 0 10 10 0\n", "line"},
      {"leading zero", head + "0a 05 0 10 10 0\n", "line"},
      {"minus zero", head + "0a -0 0 10 10 0\n", "line"},
      {"width past 32 bits", head + "0a 0 0 2147483648 10 0\n", "line"},
      {"upper-case hex", head + "0A 0 0 10 10 0\n", "line"},
      {"odd hex", head + "0ab 0 0 10 10 0\n", "line"},
      {"empty arrangement", head + " 0 0 10 10 0\n", "line"},
      {"two spaces", head + "0a  0 0 10 10 0\n", "line"},
      {"carriage return", head + "0a 0 0 10 10 0\r\n", "line"},
      {"repeated", head + "0a 0 0 10 10 0\n0a 1 1 10 10 0\n", "repeated"},
      {"open line", head + "0a 0 0 10 10 0", "open_line"},
      {"crlf head", "tavrin window places 1\r\n", "first_line"},
      {"empty", "", "first_line"},
      {"other version", "tavrin window places 2\n", "first_line"},
      {"not utf-8", head + "\xC0\x80\n", "not_text"},
      {"too long", head + std::string(70000, 'a') + "\n", "too_long"},
  };
  for (const Case& c : cases) EXPECT_EQ(unreadable_reason(c.text), c.reason) << c.name;

  std::string seventeen = head;
  for (int i = 0; i < 17; ++i) seventeen += lower_hex({static_cast<std::uint8_t>(i)}) + " 0 0 10 10 0\n";
  EXPECT_EQ(unreadable_reason(seventeen), "too_many");
}

TEST(WindowPlacesFile, MissingFileGivesNoPlacesSilently) {
  TempFolder folder;
  testing::internal::CaptureStderr();
  auto places = WindowPlaces::load(folder.file("window-places"));
  diagnostic_log::wait(std::chrono::steady_clock::now() + std::chrono::seconds(5));
  EXPECT_EQ(testing::internal::GetCapturedStderr().find("unreadable"), std::string::npos);
  ASSERT_TRUE(places) << places.error().message;
  EXPECT_FALSE((*places)->place({1}));
}

TEST(WindowPlacesStore, SettleKeepsSixteenMostRecentFirstAcrossRuns) {
  TempFolder folder;
  const auto path = folder.file("window-places");
  {
    auto places = WindowPlaces::load(path);
    ASSERT_TRUE(places);
    for (std::uint8_t i = 1; i <= 17; ++i) {
      (*places)->settle({i}, WindowPlace{{-1920, -40, 800 + i, 600}, i % 2 == 0});
    }
    EXPECT_FALSE((*places)->place({1})) << "the least recently settled arrangement is dropped";
    EXPECT_EQ((*places)->place({17}), (WindowPlace{{-1920, -40, 817, 600}, false}));
    end_writer(**places);
  }
  const std::string text = read_file(path);
  EXPECT_EQ(text.substr(0, text.find('\n', 23) + 1), "tavrin window places 1\n11 -1920 -40 817 600 0\n");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 17);

  // The next run reads them back; settling an older arrangement's unchanged
  // place moves it to the front and rewrites the file.
  auto again = WindowPlaces::load(path);
  ASSERT_TRUE(again);
  EXPECT_EQ((*again)->place({2}), (WindowPlace{{-1920, -40, 802, 600}, true}));
  (*again)->settle({2}, WindowPlace{{-1920, -40, 802, 600}, true});
  end_writer(**again);
  const std::string moved = read_file(path);
  EXPECT_EQ(moved.substr(0, moved.find('\n', 23) + 1), "tavrin window places 1\n02 -1920 -40 802 600 1\n");
}

TEST(WindowPlacesStore, SettlingTheFirstPlaceAgainWritesNothing) {
  TempFolder folder;
  const auto path = folder.file("window-places");
  write_file(path, "tavrin window places 1\n09 0 0 10 10 0\n");
  auto places = WindowPlaces::load(path);
  ASSERT_TRUE(places);
  fs::remove(path);
  (*places)->settle({9}, WindowPlace{{0, 0, 10, 10}, false});
  end_writer(**places);
  EXPECT_FALSE(fs::exists(path));
}

}  // namespace
}  // namespace tavrin::native_host
