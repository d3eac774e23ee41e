#include "native/host/last_run_records.h"

#include <signal.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "native/host/last_run_end.h"

namespace tavrin::native_host::last_run_end {
namespace {

namespace fs = std::filesystem;

const std::string kHead = "tavrin-last-run-end 1\n";

TEST(LastRunRecords, ParsesCrashAndHangRecords) {
  auto crash = parse(kHead + "kind: crash\napp_build: 1.1.2\nos_version: Linux 6\nroad: drawing part\n"
                             "number: -2147467259\nstack:\nfirst\n\"quoted\" \\ line\n\nend of record\n");
  ASSERT_TRUE(crash);
  EXPECT_EQ(crash->kind, LastRunEnd::Kind::crash_with_number);
  EXPECT_EQ(crash->number, -2147467259);
  EXPECT_EQ(crash->road, "drawing part");
  EXPECT_EQ(crash->details, R"({"road":"drawing part","stack":["first","\"quoted\" \\ line",""]})");
  EXPECT_EQ(crash->app_build, "1.1.2");
  EXPECT_EQ(crash->os_version, "Linux 6");

  auto hang = parse(kHead + "kind: hang\napp_build: b\nos_version: o\nseconds: 0.0\nend of record\n");
  ASSERT_TRUE(hang);
  EXPECT_EQ(hang->kind, LastRunEnd::Kind::hang);
  EXPECT_EQ(hang->details, "");
  auto hang_stack = parse(kHead + "kind: hang\napp_build: b\nos_version: o\nseconds: 7.5\nstack:\nf+0x1\nend of record\n");
  ASSERT_TRUE(hang_stack);
  EXPECT_EQ(hang_stack->seconds, 7.5);
  EXPECT_EQ(hang_stack->details, R"({"stack":["f+0x1"]})");
}

TEST(LastRunRecords, CutAndMalformedRecords) {
  // Whatever the header, a record without its last line is cut.
  for (const std::string& text : {std::string(), kHead + "kind: crash\nstack:\n", std::string("garbage"),
                                 kHead + "end of record"}) {
    auto cut = parse(text);
    ASSERT_TRUE(cut) << text;
    EXPECT_EQ(cut->road, "cut record");
    EXPECT_EQ(cut->details, R"({"road":"cut record","stack":[]})");
  }
  const std::string base = "app_build: b\nos_version: o\n";
  struct Case {
    const char* name;
    std::string text;
  };
  for (const Case& c : std::vector<Case>{
           {"other header", "tavrin-last-run-end 2\nkind: crash\n" + base + "road: r\nstack:\nend of record\n"},
           {"hang below zero", kHead + "kind: hang\n" + base + "seconds: -1.0\nend of record\n"},
           {"hang forever", kHead + "kind: hang\n" + base + "seconds: inf\nend of record\n"},
           {"crash without stack", kHead + "kind: crash\n" + base + "road: r\nend of record\n"},
           {"unknown key", kHead + "kind: crash\n" + base + "road: r\nextra: 1\nstack:\nend of record\n"},
           {"line without colon", kHead + "kind: crash\n" + base + "road r\nstack:\nend of record\n"},
           {"number in hex", kHead + "kind: crash\n" + base + "road: r\nnumber: 0x10\nstack:\nend of record\n"},
           {"no app build", kHead + "kind: crash\nos_version: o\nroad: r\nstack:\nend of record\n"},
           {"other kind", kHead + "kind: freeze\n" + base + "stack:\nend of record\n"},
       }) {
    EXPECT_FALSE(parse(c.text)) << c.name;
  }
}

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "last-run-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempFolder() { fs::remove_all(path_); }
  [[nodiscard]] std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

TEST(LastRunRecords, TakenAtStartHangFirstAndBothRemoved) {
  TempFolder folder;
  const auto fault = folder.file("last-run-fault");
  const auto hang = folder.file("last-run-hang");
  std::ofstream(fault) << format_crash("panic", std::nullopt, {"core/src/x.rs"}, "1.1.2", "Linux");
  std::ofstream(hang) << kHead << "kind: hang\napp_build: 1\nos_version: o\nseconds: 3.0\nstack:\nend of record\n";
  const auto records = take_at_start(fault, hang);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].kind, LastRunEnd::Kind::hang);
  EXPECT_EQ(records[1].road, "panic");
  EXPECT_FALSE(fs::exists(fault));
  EXPECT_FALSE(fs::exists(hang));
  // A file not of the form is removed too and gives nothing.
  std::ofstream(fault) << "tavrin-last-run-end 9\nend of record\n";
  EXPECT_TRUE(take_at_start(fault, hang).empty());
  EXPECT_FALSE(fs::exists(fault));
  // One too long as well.
  std::ofstream(fault) << std::string(131073, 'x');
  EXPECT_TRUE(take_at_start(fault, hang).empty());
  EXPECT_FALSE(fs::exists(fault));
}

// An exception that leaves a thread's function: nobody can catch it.
void throw_uncaught() {
  std::thread([] { throw std::runtime_error("nobody catches this"); }).join();
}

TEST(LastRunRecordsDeathTest, EachFatalSignalLeavesARecord) {
  // Forked children share the test's folder name.
  GTEST_FLAG_SET(death_test_style, "fast");
  for (const int signal_number : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) {
    TempFolder folder;
    const auto fault = folder.file("last-run-fault");
    EXPECT_EXIT(
        {
          set_write_place(fault, "1.1.2", "Linux test");
          install_fatal_writers(fault, "1.1.2", "Linux test");
          ::raise(signal_number);
        },
        testing::KilledBySignal(signal_number), "");
    const auto records = take_at_start(fault, fault + ".hang");
    ASSERT_EQ(records.size(), 1u) << signal_number;
    EXPECT_EQ(records[0].kind, LastRunEnd::Kind::crash_with_number);
    EXPECT_EQ(records[0].number, signal_number);
    EXPECT_EQ(records[0].road, "unhandled exception");
    EXPECT_EQ(records[0].app_build, "1.1.2");
    // The stack names the test program among its lines.
    EXPECT_NE(records[0].details.find("testbin_native_host+0x"), std::string::npos) << records[0].details;
  }
}

TEST(LastRunRecordsDeathTest, AnUncaughtExceptionLeavesOneRecord) {
  // Forked children share the test's folder name.
  GTEST_FLAG_SET(death_test_style, "fast");
  TempFolder folder;
  const auto fault = folder.file("last-run-fault");
  EXPECT_EXIT(
      {
        set_write_place(fault, "1.1.2", "Linux test");
        install_fatal_writers(fault, "1.1.2", "Linux test");
        throw_uncaught();
      },
      testing::KilledBySignal(SIGABRT), "");
  const auto records = take_at_start(fault, fault + ".hang");
  ASSERT_EQ(records.size(), 1u);
  // The terminate writer's record stays: the abort after it writes nothing.
  EXPECT_EQ(records[0].kind, LastRunEnd::Kind::crash);
  EXPECT_EQ(records[0].road, "unhandled exception");
}

}  // namespace
}  // namespace tavrin::native_host::last_run_end
