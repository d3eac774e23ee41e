#include "core/base/failure_names.h"

#include "core/base/diagnostic_log.h"
#include "core/base/log_writer.h"
#include "core/base/panic.h"

#include <cstdio>

namespace tavrin::base {
namespace {

template <class... Cases>
struct Overloaded : Cases... {
  using Cases::operator()...;
};
template <class... Cases>
Overloaded(Cases...) -> Overloaded<Cases...>;

// A text between double quotes with a backslash before each double quote and
// backslash, and the controls escaped: tab, carriage return, line feed and
// NUL by their letters, the others as \u{hex}. Broken UTF-8 reads as U+FFFD.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  while (!text.empty()) {
    const diagnostic_log::CodePointStep step = diagnostic_log::read_code_point(text);
    const char32_t c = step.code_point;
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == 0) {
      out += "\\0";
    } else if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) {
      char escaped[16];
      std::snprintf(escaped, sizeof escaped, "\\u{%x}", static_cast<unsigned>(c));
      out += escaped;
    } else if (c == 0xFFFD) {
      out += "\xEF\xBF\xBD";
    } else {
      out.append(text.substr(0, step.length));
    }
    text.remove_prefix(step.length);
  }
  out += '"';
  return out;
}

}  // namespace

std::string text_form(const UpdateNoneReason& reason) {
  return std::visit(
      Overloaded{
          [](const UpdateNoneReason::Capture&) -> std::string { return "capture"; },
          [](const UpdateNoneReason::PushStart&) -> std::string { return "push_start"; },
          [](const UpdateNoneReason::Local&) -> std::string { return "local"; },
          [](const UpdateNoneReason::NoPackage&) -> std::string { return "no_package"; },
          [](const UpdateNoneReason::Native& native) -> std::string {
            return "native " + native.text;
          },
          [](UpdaterSetupPart part) -> std::string { return std::string(text_form(part)); },
      },
      reason.reason);
}

std::string_view text_form(UpdaterSetupPart part) {
  switch (part) {
    case UpdaterSetupPart::runtime: return "runtime";
    case UpdaterSetupPart::signing_keys: return "signing_keys";
    case UpdaterSetupPart::feed_address: return "feed_address";
    case UpdaterSetupPart::bundle_origin: return "bundle_origin";
    case UpdaterSetupPart::build_number: return "build_number";
    case UpdaterSetupPart::system_version: return "system_version";
  }
  panic("an updater setup part outside its cases");
}

std::string_view text_form(PanelPresentFailure failure) {
  switch (failure) {
    case PanelPresentFailure::place_not_drawn: return "PlaceNotDrawn";
    case PanelPresentFailure::dismissed: return "Dismissed";
  }
  panic("a panel present failure outside its cases");
}

std::string_view text_form(WindowPresentFailure failure) {
  switch (failure) {
    case WindowPresentFailure::no_host_window: return "NoHostWindow";
    case WindowPresentFailure::dismissed: return "Dismissed";
    case WindowPresentFailure::host_full_screen_exit_failed: return "HostFullScreenExitFailed";
    case WindowPresentFailure::host_surface_close_failed: return "HostSurfaceCloseFailed";
  }
  panic("a window present failure outside its cases");
}

std::string text_form(const NotALength& failure) {
  std::string text = "NotALength { measure: ";
  switch (failure.measure) {
    case NotALength::Measure::width: text += "Width"; break;
    case NotALength::Measure::height: text += "Height"; break;
    default: panic("a measure outside its cases");
  }
  text += ", detail: ";
  text += quoted(failure.detail);
  text += " }";
  return text;
}

void log_line_file_unreadable(std::string_view subject, std::string_view detail) {
  std::string line(subject);
  line += " unreadable ";
  line += detail;
  diagnostic_log::log("native", line);
}

}  // namespace tavrin::base
