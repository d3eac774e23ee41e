#include "desktop/CoreSession/start_refusal_text.h"

#include <gtest/gtest.h>

namespace tavrin::desktop::session {
namespace {

namespace dw = drawing_wire;

TEST(StartRefusalText, SaysWhatIsMissingOrWhatTheCoreRefused) {
  using Need = dw::CaptureNeed;
  using NC = dw::CaptureNeedCase;
  const std::vector<std::pair<dw::StartRefusal, std::string>> cases = {
      {dw::AppStartError{dw::AppStartError::Case::Transport, "no route"},
       "The core did not start: transport: no route"},
      {dw::AppStartError{dw::AppStartError::Case::ServerTarget, "x"}, "The core did not start: server target: x"},
      {dw::VeskLedgerError{dw::VeskLedgerError::Case::Unreadable, "/opt/figure", ""},
       "The resources of the figure beside the executable did not open: /opt/figure is not readable"},
      {dw::VeskLedgerError{dw::VeskLedgerError::Case::Malformed, "ledger", "bad row"},
       "The resources of the figure beside the executable did not open: ledger: bad row"},
      {dw::FrameRegistryError{dw::FrameRegistryErrorCase::UnknownFrame, "", "", "home"},
       "The capture frame registry did not open: the registry holds no frame home"},
      {dw::CaptureStartError{dw::CaptureStartErrorCase::Refused, "",
                             {Need{NC::ScreenData, "", ""}, Need{NC::UnknownSurface, "camera", "viewfinder"}}},
       "The capture did not start: the frame needs what a capture does not give: the data of its screen; "
       "the surface viewfinder of the host camera"},
      {dw::CaptureStartError{dw::CaptureStartErrorCase::Refused, "", {}},
       "The capture did not start: the frame needs what a capture does not give: "},
      {dw::CaptureStartError{dw::CaptureStartErrorCase::Runtime, "gone", {}},
       "The capture did not start: the runtime of the artifact executor: gone"},
      {dw::NativeStartRefusal{"no display"}, "The native part did not start: no display"},
  };
  for (const auto& [refusal, text] : cases) EXPECT_EQ(StartRefusalText::of(refusal), text);
  EXPECT_EQ(StartRefusalText::of_no_library("/opt/tavrin/libtavrin_native.so"),
            "The app is incomplete: /opt/tavrin/libtavrin_native.so is missing.");
  EXPECT_EQ(StartRefusalText::of_no_pictures("/opt/tavrin/pictures"),
            "The app is incomplete: the pictures in /opt/tavrin/pictures are missing or not as the build writes them.");
}

}  // namespace
}  // namespace tavrin::desktop::session
