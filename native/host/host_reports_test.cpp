#include "native/host/host_reports.h"

#include <gtest/gtest.h>

#include "native/host/open_windows.h"

namespace tavrin::native_host {
namespace {

TEST(HostReportTexts, EveryCase) {
  using R = HostReport;
  const std::vector<std::pair<HostReport, std::string>> cases = {
      {{R::ReducedMotion{true}}, "reduced_motion=true"},
      {{R::TextScale{1.25}}, "os_text_scale=1.25"},
      {{R::DisplaysAsleep{false}}, "displays_asleep=false"},
      {{R::SessionLocked{true}}, "session_locked=true"},
      {{R::WillSleep{}}, "will_sleep"},
      {{R::DidWake{}}, "did_wake"},
      {{R::NetworkPath{false}}, "network_path satisfied=false"},
      {{R::CalendarChanged{}}, "calendar_changed"},
      {{R::MemoryPressure{true}}, "memory_pressure level=Critical"},
      {{R::LocationLevel{1}}, "location_level=when_in_use"},
      {{R::HangOver{12.34, std::vector<std::string>{"a", "b"}}}, "hang_over seconds=12.3 stack=a < b"},
      {{R::HangOver{5.0, std::nullopt}}, "hang_over seconds=5.0 stack=stack not taken"},
      {{R::HangOver{5.0, std::vector<std::string>{}}}, "hang_over seconds=5.0 stack="},
      {{R::WindowBrightness{true}}, "window_brightness=Dark"},
  };
  for (const auto& [report, text] : cases) EXPECT_EQ(host_report_text(report), text);
}

TEST(HeldCaptureExclusions, PrintedForms) {
  EXPECT_EQ(printed(HeldCaptureExclusion::from_affinity(0x11)), "Exclusion(OfAnOrdinaryWindow)");
  EXPECT_EQ(printed(HeldCaptureExclusion::from_affinity(1)), "Exclusion(OfAProtectedWindow)");
  EXPECT_EQ(printed(HeldCaptureExclusion::from_affinity(0)), "Nothing");
  EXPECT_EQ(printed(HeldCaptureExclusion::from_affinity(3)), "Another(3)");
}

TEST(ShownWindows, TheFrontmostOfOurs) {
  OpenWindows windows;
  windows.opened(1, 0x70);
  windows.opened(2, 0x40);
  EXPECT_EQ(windows.frontmost([] { return std::vector<std::uint64_t>{0x90, 0x40, 0x70}; }), 2u);
  EXPECT_FALSE(windows.frontmost([] { return std::vector<std::uint64_t>{0x90}; }));
  // An enumeration that gives nothing finds no frontmost window.
  EXPECT_FALSE(windows.frontmost([] { return std::vector<std::uint64_t>{}; }));
  EXPECT_EQ(ShownByTheOs().printed(), "ShownByTheOs");
}

}  // namespace
}  // namespace tavrin::native_host
