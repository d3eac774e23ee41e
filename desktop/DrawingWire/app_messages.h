#pragma once

// The desktop's answers to the core's smaller requests and the reports of a
// few app-wide surfaces: alert answers, the app lock's cover, the app icon,
// files handed over by the OS, issue media picks, the camera and its scan
// cover, text shares and the updater's commands. Written through a
// `ToCoreWriter`.

#include <cstdint>
#include <span>
#include <string>

#include <tl/expected.hpp>

#include "desktop/DrawingWire/camera.h"
#include "desktop/DrawingWire/to_core_writer.h"
#include "desktop/DrawingWire/updater.h"

namespace tavrin::desktop::drawing_wire {

enum class TextShareEnd : std::uint8_t { NotStood, Dismissed, Shared };
enum class UpdateAfterInstall : std::uint8_t { Relaunch, Quit };
enum class UpdateInstallBy : std::uint8_t { Person, App };

class AppMessages {
 public:
  explicit AppMessages(ToCoreWriter& writer) : writer_(writer) {}

  ToldMessage alert_answered(AlertRequestId request, bool confirmed);                       // 78
  ToldMessage app_lock_unlock(WindowId window);                                            // 126
  ToldMessage app_lock_sign_out();                                                         // 127
  ToldMessage issue_media_picked(std::uint64_t pick, std::span<const std::string> files);  // 131
  ToldMessage app_icon_stood(bool stood);                                                  // 205
  ToldMessage share_received(std::span<const std::string> paths);                          // 210
  tl::expected<AskedMessage<bool>, ArgumentFault> camera_view_stood(CameraViewNumber view,
                                                                    std::uint64_t surface);  // 161
  ToldMessage camera_view_content_visible(CameraViewNumber view, bool visible);            // 162
  ToldMessage camera_panel_pressed(CameraViewNumber view, CameraPanelControl control);     // 163
  ToldMessage camera_scan_cover_gone(CameraViewNumber view);                               // 164
  ToldMessage text_share_stood(std::uint64_t share);                                       // 106
  ToldMessage text_share_ended(std::uint64_t share, TextShareEnd end);                     // 107
  ToldMessage update_check();                                                              // 188
  AskedMessage<UpdateInstallStart> update_install(UpdateAfterInstall after, UpdateInstallBy by);  // 189
  ToldMessage update_later();                                                              // 190

 private:
  ToldMessage numbers(std::uint64_t kind, std::initializer_list<std::uint64_t> fields);
  void texts(std::span<const std::string> items);
  DrawingWireBuffer& out() { return writer_.buffer(); }
  std::span<const std::uint8_t> written() { return writer_.buffer().written(); }

  ToCoreWriter& writer_;
};

}  // namespace tavrin::desktop::drawing_wire
