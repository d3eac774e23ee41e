#include "core/base/failure_names.h"

#include "core/base/diagnostic_log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace tavrin::base {
namespace {

using namespace std::chrono_literals;

TEST(FailureNames, UpdateNoneReasonsAndSetupParts) {
  const std::vector<std::pair<UpdateNoneReason, std::string>> cases = {
      {{UpdateNoneReason::Capture{}}, "capture"},
      {{UpdateNoneReason::PushStart{}}, "push_start"},
      {{UpdateNoneReason::Local{}}, "local"},
      {{UpdateNoneReason::NoPackage{}}, "no_package"},
      {{UpdateNoneReason::Native{"no feed key"}}, "native no feed key"},
      {{UpdaterSetupPart::runtime}, "runtime"},
      {{UpdaterSetupPart::signing_keys}, "signing_keys"},
      {{UpdaterSetupPart::feed_address}, "feed_address"},
      {{UpdaterSetupPart::bundle_origin}, "bundle_origin"},
      {{UpdaterSetupPart::build_number}, "build_number"},
      {{UpdaterSetupPart::system_version}, "system_version"},
  };
  for (const auto& [reason, text] : cases) EXPECT_EQ(text_form(reason), text);
  EXPECT_EQ(text_form(UpdateNoneReason{static_cast<UpdaterSetupPart>(3)}), "bundle_origin");
}

TEST(FailureNames, PresentFailuresAreWrittenByTheirCaseNames) {
  EXPECT_EQ(text_form(PanelPresentFailure::place_not_drawn), "PlaceNotDrawn");
  EXPECT_EQ(text_form(PanelPresentFailure::dismissed), "Dismissed");
  EXPECT_EQ(text_form(WindowPresentFailure::no_host_window), "NoHostWindow");
  EXPECT_EQ(text_form(WindowPresentFailure::dismissed), "Dismissed");
  EXPECT_EQ(text_form(WindowPresentFailure::host_full_screen_exit_failed),
            "HostFullScreenExitFailed");
  EXPECT_EQ(text_form(WindowPresentFailure::host_surface_close_failed), "HostSurfaceCloseFailed");
}

TEST(FailureNames, NotALengthQuotesAndEscapesItsDetail) {
  using Measure = NotALength::Measure;
  const std::vector<std::pair<NotALength, std::string>> cases = {
      {{"abc", Measure::width}, R"(NotALength { measure: Width, detail: "abc" })"},
      {{"", Measure::height}, R"(NotALength { measure: Height, detail: "" })"},
      {{"say \"hi\"", Measure::width}, R"(NotALength { measure: Width, detail: "say \"hi\"" })"},
      {{"a\\b", Measure::width}, R"(NotALength { measure: Width, detail: "a\\b" })"},
      {{"a\tb\r\nc", Measure::width}, R"(NotALength { measure: Width, detail: "a\tb\r\nc" })"},
      {{std::string("\0\x1b\x7f\xC2\x85", 5), Measure::width},
       R"(NotALength { measure: Width, detail: "\0\u{1b}\u{7f}\u{85}" })"},
      {{"caf\xC3\xA9 \xE2\x80\xA8", Measure::height},
       "NotALength { measure: Height, detail: \"caf\xC3\xA9 \xE2\x80\xA8\" }"},
  };
  for (const auto& [failure, text] : cases) EXPECT_EQ(text_form(failure), text);
}

TEST(FailureNames, AnUnreadableLineFileLogsOneLineAndAnswersEmpty) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  std::fflush(stderr);
  const int saved = ::dup(STDERR_FILENO);
  ::dup2(::fileno(file), STDERR_FILENO);

  const auto places = line_file_unreadable<std::vector<int>>("window_places", "repeated");
  const auto shells = line_file_unreadable<std::map<std::uint64_t, std::string>>("saved_shells", "order");

  diagnostic_log::wait(std::chrono::steady_clock::now() + 30s);
  std::fflush(stderr);
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  std::rewind(file);
  std::string content(256, '\0');
  content.resize(std::fread(content.data(), 1, content.size(), file));
  std::fclose(file);

  EXPECT_TRUE(places.empty());
  EXPECT_TRUE(shells.empty());
  EXPECT_EQ(content,
            "tavrin native window_places unreadable repeated\n"
            "tavrin native saved_shells unreadable order\n");
}

}  // namespace
}  // namespace tavrin::base
