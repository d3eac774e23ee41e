// Video frames from a real GStreamer pipeline (videotestsrc into the
// appsink) reach the drawing thread as surfaces; the end of stream and
// errors arrive on the main context.

#include "platform/hosts/video_source.h"

#include <cairo.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>

namespace tavrin::platform::hosts {
namespace {

bool pump_until(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }
  return true;
}

TEST(VideoSource, FramesArriveAsSurfaces_AndTheEndOnTheMainContext) {
  auto source = VideoSource::create(
      "videotestsrc pattern=solid-color foreground-color=0xff2040e0 num-buffers=5 ! "
      "video/x-raw,format=BGRx,width=32,height=16 ! appsink name=frames sync=false");
  ASSERT_TRUE(source) << source.error().message;
  EXPECT_FALSE((*source)->frame());
  bool ended = false;
  (*source)->end_of_stream = [&] { ended = true; };
  (*source)->play();
  ASSERT_TRUE(pump_until([&] { return ended; }));
  EXPECT_EQ((*source)->frames_received(), 5u);
  auto frame = (*source)->frame();
  ASSERT_TRUE(frame);
  EXPECT_EQ(cairo_image_surface_get_width(frame.get()), 32);
  EXPECT_EQ(cairo_image_surface_get_height(frame.get()), 16);
  const auto px = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(frame.get()))[5];
  EXPECT_EQ(px & 0xffffff, 0x2040e0u);
}

TEST(VideoSource, BadPipelines_AreRefused) {
  EXPECT_EQ(VideoSource::create("no-such-element ! appsink name=frames").error().code, "video_pipeline");
  EXPECT_EQ(VideoSource::create("videotestsrc ! fakesink").error().code, "video_pipeline");
}

}  // namespace
}  // namespace tavrin::platform::hosts
