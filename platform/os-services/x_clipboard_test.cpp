// The X clipboard against xclip on a display of its own (the test runs
// under run-with-display).

#include "platform/os-services/x_clipboard.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>

namespace tavrin::platform {
namespace {

using namespace std::chrono_literals;

// What the command wrote to its standard output.
std::string output_of(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[256];
  std::size_t read = 0;
  while ((read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, read);
  ::pclose(pipe);
  return out;
}

class XClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::promise<XClipboard::Stood> stood;
    auto standing = stood.get_future();
    thread_ = std::thread([&] { clipboard_.serve([&](XClipboard::Stood how) { stood.set_value(how); },
                                                 [&](const std::string&) { stood.set_value(XClipboard::Stood::no_display); }); });
    ASSERT_EQ(standing.get(), XClipboard::Stood::window) << "no display";
  }
  void TearDown() override {
    clipboard_.quit();
    thread_.join();
  }
  XClipboard clipboard_;
  std::thread thread_;
};

TEST_F(XClipboardTest, AnotherProgramReadsTheOfferedText) {
  const std::string text = "grüße, \"quoted\" $(not run)\nsecond line";
  ASSERT_TRUE(clipboard_.write_text(text));
  EXPECT_EQ(output_of("xclip -selection clipboard -o"), text);
  const std::string targets = output_of("xclip -selection clipboard -o -t TARGETS");
  EXPECT_NE(targets.find("UTF8_STRING"), std::string::npos) << targets;
  // Our own read answers without a round trip.
  EXPECT_EQ(clipboard_.read_text(1s), text);
}

TEST_F(XClipboardTest, ReadsWhatAnotherProgramOffersAndTakesTheSelectionBack) {
  // xclip stays in the background serving the selection until it is taken.
  ASSERT_EQ(std::system("printf 'from outside' | xclip -selection clipboard -i"), 0);
  // xclip takes the selection in a child it forked: until another reader
  // sees its text, it may not own it yet.
  for (int tries = 0; tries < 100 && output_of("xclip -selection clipboard -o 2>/dev/null") != "from outside";) {
    ++tries;
  }
  EXPECT_EQ(clipboard_.read_text(2s), "from outside");
  ASSERT_TRUE(clipboard_.write_text("ours again"));
  EXPECT_EQ(output_of("xclip -selection clipboard -o"), "ours again");
}

TEST(XClipboardEnded, AnswersNothingOnceQuitOrWithoutADisplay) {
  XClipboard clipboard;
  EXPECT_FALSE(clipboard.write_text("before serving"));
  const char* display = std::getenv("DISPLAY");
  const std::string kept = display != nullptr ? display : "";
  ::unsetenv("DISPLAY");
  std::promise<XClipboard::Stood> stood;
  auto standing = stood.get_future();
  std::thread serving([&] {
    clipboard.serve([&](XClipboard::Stood how) { stood.set_value(how); }, [](const std::string&) {});
  });
  EXPECT_EQ(standing.get(), XClipboard::Stood::no_display);
  if (!kept.empty()) ::setenv("DISPLAY", kept.c_str(), 1);
  EXPECT_FALSE(clipboard.write_text("no display"));
  EXPECT_EQ(clipboard.read_text(100ms), std::nullopt);
  clipboard.quit();
  serving.join();
  EXPECT_FALSE(clipboard.write_text("after the quit"));
}

}  // namespace
}  // namespace tavrin::platform
