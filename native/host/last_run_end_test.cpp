#include "native/host/last_run_end.h"

#include <gtest/gtest.h>

#include <string>

namespace tavrin::native_host::last_run_end {
namespace {

TEST(LastRunEnd, CleanLine) {
  EXPECT_EQ(clean_line("  a\tb\x01" "c  "), "a b c");
  EXPECT_EQ(clean_line(std::string(600, 'x')).size(), 512u);
  // A character outside the basic plane counts two UTF-16 units.
  std::string wide;
  for (int i = 0; i < 300; ++i) wide += "\U0001F525";
  EXPECT_EQ(clean_line(wide).size(), 256u * 4);
}

TEST(LastRunEnd, SplitLinesTakesTheFirstHresult) {
  const auto split = split_lines("hresult -2147467259\r\nfirst\n\n  \nhresult 5\nhresult 0x10\nlast");
  ASSERT_TRUE(split.number);
  EXPECT_EQ(*split.number, -2147467259);
  EXPECT_EQ(split.lines, (std::vector<std::string>{"first", "hresult 5", "hresult 0x10", "last"}));
  EXPECT_EQ(*split_lines("hresult +7").number, 7);
  EXPECT_FALSE(split_lines("hresult 99999999999999999999").number);
}

TEST(LastRunEnd, AtMostSixtyFourLines) {
  std::string text;
  for (int i = 0; i < 70; ++i) text += "line " + std::to_string(i) + "\n";
  text += "hresult 3";
  const auto split = split_lines(text);
  EXPECT_EQ(split.lines.size(), 64u);
  EXPECT_EQ(split.number, 3);
}

TEST(LastRunEnd, CrashRecordText) {
  EXPECT_EQ(format_crash("boundary", std::nullopt, {}, "1.1.2", "6.1"),
            "tavrin-last-run-end 1\nkind: crash\napp_build: 1.1.2\nos_version: 6.1\nroad: boundary\n"
            "stack:\nend of record\n");
  EXPECT_EQ(format_crash("drawing part", -5, {"a", "b"}, "1.1.2", "6.1"),
            "tavrin-last-run-end 1\nkind: crash\napp_build: 1.1.2\nos_version: 6.1\nroad: drawing part\n"
            "number: -5\nstack:\na\nb\nend of record\n");
}

}  // namespace
}  // namespace tavrin::native_host::last_run_end
