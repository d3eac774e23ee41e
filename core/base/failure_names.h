#pragma once

// The names under which native log lines say why something did not happen:
// why a process runs without an updater, why a protected panel or window was
// not presented, why a region could not be measured, and the shared step that
// logs an unreadable line file and answers its empty content. Each text form
// is fixed; none of these can fail. Every line goes under the target "native".

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace tavrin::base {

// The part of the updater's setup that failed.
enum class UpdaterSetupPart : std::uint8_t {
  runtime = 0,
  signing_keys = 1,
  feed_address = 2,
  bundle_origin = 3,
  build_number = 4,
  system_version = 5,
};

// Why a process runs without an updater; written after "update none reason=".
struct UpdateNoneReason {
  struct Capture {};
  struct PushStart {};
  struct Local {};
  struct NoPackage {};
  struct Native {
    std::string text;
  };
  std::variant<Capture, PushStart, Local, NoPackage, Native, UpdaterSetupPart> reason;
};

// Why a protected panel was not presented.
enum class PanelPresentFailure : std::uint8_t {
  place_not_drawn = 0,
  dismissed = 1,
};

// Why a protected window was not presented.
enum class WindowPresentFailure : std::uint8_t {
  no_host_window = 0,
  dismissed = 1,
  host_full_screen_exit_failed = 2,
  host_surface_close_failed = 3,
};

// A failed measurement of a region: which of its two lengths, and why.
struct NotALength {
  enum class Measure : std::uint8_t { width = 0, height = 1 };
  std::string detail;
  Measure measure = Measure::width;
};

// "capture", "push_start", "local", "no_package", "native " and the text, or
// the setup part's name alone.
[[nodiscard]] std::string text_form(const UpdateNoneReason& reason);
// "runtime", "signing_keys", "feed_address", "bundle_origin", "build_number",
// "system_version".
[[nodiscard]] std::string_view text_form(UpdaterSetupPart part);
// The case's name: "PlaceNotDrawn", "Dismissed".
[[nodiscard]] std::string_view text_form(PanelPresentFailure failure);
// The case's name: "NoHostWindow", "Dismissed", "HostFullScreenExitFailed",
// "HostSurfaceCloseFailed".
[[nodiscard]] std::string_view text_form(WindowPresentFailure failure);
// The usual form of a diagnostic record, the detail quoted and escaped:
// NotALength { measure: Width, detail: "abc" }
[[nodiscard]] std::string text_form(const NotALength& failure);

// Logs "{subject} unreadable {detail}" under "native". The subject names the
// line file ("saved_shells", "window_places").
void log_line_file_unreadable(std::string_view subject, std::string_view detail);

// Logs that a line file was unreadable and answers the empty content (an
// empty map for the saved shells, an empty list for the window places), so
// the reader goes on as if the file held nothing.
// TODO: take the kept file's description once its reader exists; only its
// subject is used here.
template <class EmptyContent>
[[nodiscard]] EmptyContent line_file_unreadable(std::string_view subject, std::string_view detail) {
  log_line_file_unreadable(subject, detail);
  return EmptyContent{};
}

}  // namespace tavrin::base
