#include "desktop/DrawingWire/app_messages.h"

namespace tavrin::desktop::drawing_wire {

using case_numbers::checked;

ToldMessage AppMessages::numbers(std::uint64_t kind, std::initializer_list<std::uint64_t> fields) {
  writer_.begin(kind, fields.size());
  for (auto n : fields) out().head(0x00, n);
  return {written()};
}

void AppMessages::texts(std::span<const std::string> items) {
  out().head(0x80, items.size());
  for (const auto& t : items) out().text(t);
}

ToldMessage AppMessages::alert_answered(AlertRequestId request, bool confirmed) {
  writer_.begin(78, 2);
  out().head(0x00, request.raw_value);
  out().boolean(confirmed);
  return {written()};
}

ToldMessage AppMessages::app_lock_unlock(WindowId window) { return numbers(126, {window.raw_value}); }
ToldMessage AppMessages::app_lock_sign_out() { return numbers(127, {}); }

ToldMessage AppMessages::issue_media_picked(std::uint64_t pick, std::span<const std::string> files) {
  writer_.begin(131, 2);
  out().head(0x00, pick);
  texts(files);
  return {written()};
}

ToldMessage AppMessages::app_icon_stood(bool stood) {
  writer_.begin(205, 1);
  out().boolean(stood);
  return {written()};
}

ToldMessage AppMessages::share_received(std::span<const std::string> paths) {
  writer_.begin(210, 1);
  texts(paths);
  return {written()};
}

tl::expected<AskedMessage<bool>, ArgumentFault> AppMessages::camera_view_stood(CameraViewNumber view,
                                                                               std::uint64_t surface) {
  if (surface == 0) return tl::unexpected(ArgumentFault{"surface", "A drawing surface's address is never 0."});
  numbers(161, {view.raw_value, surface});
  return AskedMessage<bool>{answer_forms::flag(161), written()};
}

ToldMessage AppMessages::camera_view_content_visible(CameraViewNumber view, bool visible) {
  writer_.begin(162, 2);
  out().head(0x00, view.raw_value);
  out().boolean(visible);
  return {written()};
}

ToldMessage AppMessages::camera_panel_pressed(CameraViewNumber view, CameraPanelControl control) {
  return numbers(163, {view.raw_value, checked(control, CameraPanelControl::Switch, "camera_panel_pressed")});
}

ToldMessage AppMessages::camera_scan_cover_gone(CameraViewNumber view) { return numbers(164, {view.raw_value}); }
ToldMessage AppMessages::text_share_stood(std::uint64_t share) { return numbers(106, {share}); }

ToldMessage AppMessages::text_share_ended(std::uint64_t share, TextShareEnd end) {
  return numbers(107, {share, checked(end, TextShareEnd::Shared, "text_share_ended")});
}

ToldMessage AppMessages::update_check() { return numbers(188, {}); }

AskedMessage<UpdateInstallStart> AppMessages::update_install(UpdateAfterInstall after, UpdateInstallBy by) {
  numbers(189, {checked(after, UpdateAfterInstall::Quit, "update_install"),
                checked(by, UpdateInstallBy::App, "update_install")});
  return {answer_forms::update_install, written()};
}

ToldMessage AppMessages::update_later() { return numbers(190, {}); }

}  // namespace tavrin::desktop::drawing_wire
