#include "desktop/CoreSession/start_refusal_text.h"

#include "desktop/WireBytes/overloaded.h"

namespace tavrin::desktop::session {
namespace {

namespace dw = drawing_wire;

std::string app_start_text(const dw::AppStartError& error) {
  using C = dw::AppStartError::Case;
  switch (error.which) {
    case C::Runtime: return "runtime: " + error.reason;
    case C::Transport: return "transport: " + error.reason;
    case C::Kernel: return "kernel: " + error.reason;
    case C::PhoneTable: return "phone table: " + error.reason;
    case C::ServerTarget: return "server target: " + error.reason;
  }
  program_fault("StartRefusalText", "an app start failure of no known case");
}

std::string ledger_text(const dw::VeskLedgerError& error) {
  if (error.which == dw::VeskLedgerError::Case::Unreadable) return error.source + " is not readable";
  return error.source + ": " + error.reason;
}

std::string registry_text(const dw::FrameRegistryError& error) {
  using C = dw::FrameRegistryErrorCase;
  switch (error.which) {
    case C::ReleaseBuild: return "this build holds no capture";
    case C::Unreadable: return error.source + ": " + error.reason;
    case C::Malformed: return error.reason;
    case C::UnknownFrame: return "the registry holds no frame " + error.frame;
  }
  program_fault("StartRefusalText", "a frame registry failure of no known case");
}

std::string need_text(const dw::CaptureNeed& need) {
  using C = dw::CaptureNeedCase;
  switch (need.which) {
    case C::ScreenData: return "the data of its screen";
    case C::ChatRows: return "the rows and the values of a chat room";
    case C::NativeHost: return "a host the native layer draws";
    case C::ProtectedScreen: return "a protected screen";
    case C::UnknownHost: return "the host " + need.first;
    case C::UnknownSurface: return "the surface " + need.second + " of the host " + need.first;
    case C::DrawerRootEntry: return "its screen as the root entry of a drawer or of a custom tab";
    case C::EmbeddingScreen: return "the screen that mounts its screen as a node";
    case C::ScrollPosition: return "its first scroller at the place it writes";
    case C::FrameOption: return "its option " + need.first;
    case C::MiniAppAnswers: return "the answers of a mini app's requests";
    case C::ArtifactFailure: return "the artifact screen in the failure " + need.first;
  }
  program_fault("StartRefusalText", "a capture need of no known case");
}

std::string capture_text(const dw::CaptureStartError& error) {
  using C = dw::CaptureStartErrorCase;
  switch (error.which) {
    case C::ReleaseBuild: return "this build holds no capture";
    case C::Frame: return "the frame: " + error.reason;
    case C::Refused: {
      std::string text = "the frame needs what a capture does not give: ";
      for (std::size_t i = 0; i < error.needs.size(); ++i) {
        if (i > 0) text += "; ";
        text += need_text(error.needs[i]);
      }
      return text;
    }
    case C::Definitions: return "the definitions: " + error.reason;
    case C::Kernel: return "the kernel: " + error.reason;
    case C::Runtime: return "the runtime of the artifact executor: " + error.reason;
  }
  program_fault("StartRefusalText", "a capture start failure of no known case");
}

}  // namespace

std::string StartRefusalText::of_no_library(std::string_view path) {
  return "The app is incomplete: " + std::string(path) + " is missing.";
}

std::string StartRefusalText::of_no_pictures(std::string_view path) {
  return "The app is incomplete: the pictures in " + std::string(path) +
         " are missing or not as the build writes them.";
}

std::string StartRefusalText::of(const drawing_wire::StartRefusal& refusal) {
  return std::visit(
      Overloaded{
          [](const dw::AppStartError& e) { return "The core did not start: " + app_start_text(e); },
          [](const dw::VeskLedgerError& e) {
            return "The resources of the figure beside the executable did not open: " + ledger_text(e);
          },
          [](const dw::FrameRegistryError& e) { return "The capture frame registry did not open: " + registry_text(e); },
          [](const dw::CaptureStartError& e) { return "The capture did not start: " + capture_text(e); },
          [](const dw::NativeStartRefusal& e) { return "The native part did not start: " + e.text; },
      },
      refusal);
}

}  // namespace tavrin::desktop::session
