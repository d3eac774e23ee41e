#include "desktop/DrawingWire/app_messages.h"

#include <gtest/gtest.h>

#include "desktop/WireBytes/testing/hex.h"

namespace tavrin::desktop::drawing_wire {
namespace {

using testing::to_hex;

TEST(AppMessages, TheirBytes) {
  ToCoreWriter writer;
  AppMessages m(writer);
  const std::string a[] = {"a"};
  struct Case {
    std::string got;
    const char* bytes;
  };
  const Case cases[] = {
      {to_hex(m.alert_answered(AlertRequestId{3}, true).bytes), "83 03 00 83 18 4E 03 F5"},
      {to_hex(m.app_lock_unlock(WindowId{1}).bytes), "83 03 00 82 18 7E 01"},
      {to_hex(m.app_lock_sign_out().bytes), "83 03 00 81 18 7F"},
      {to_hex(m.issue_media_picked(2, {}).bytes), "83 03 00 83 18 83 02 80"},
      {to_hex(m.share_received(a).bytes), "83 03 00 82 18 D2 81 61 61"},
      {to_hex(m.camera_view_stood(CameraViewNumber{1}, 4096)->bytes), "83 03 00 83 18 A1 01 19 10 00"},
      {to_hex(m.camera_panel_pressed(CameraViewNumber{1}, CameraPanelControl::Switch).bytes),
       "83 03 00 83 18 A3 01 02"},
      {to_hex(m.text_share_ended(4, TextShareEnd::Shared).bytes), "83 03 00 83 18 6B 04 02"},
      {to_hex(m.update_install(UpdateAfterInstall::Quit, UpdateInstallBy::App).bytes), "83 03 00 83 18 BD 01 01"},
      {to_hex(m.update_check().bytes), "83 03 00 81 18 BC"},
      {to_hex(m.update_later().bytes), "83 03 00 81 18 BE"},
      {to_hex(m.app_icon_stood(false).bytes), "83 03 00 82 18 CD F4"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.bytes);
  EXPECT_EQ(m.update_install(UpdateAfterInstall::Relaunch, UpdateInstallBy::Person).answer.kind, 189u);
  EXPECT_FALSE(m.camera_view_stood(CameraViewNumber{1}, 0));
}

}  // namespace
}  // namespace tavrin::desktop::drawing_wire
