#include "core/app-binding/drawing_wire/feature_drawing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/app-binding/drawing_wire/batch.h"
#include "core/app-binding/drawing_wire/update_window_content.h"
#include "core/app-binding/drawing_wire/wire_test_support.h"
#include "core/native-strings/native_strings.h"

namespace tavrin::drawing_wire {
namespace {

std::vector<std::uint8_t> written(FeatureDrawing message) {
  render::wire::cbor::Output out;
  ToDrawing(std::move(message)).encode(out);
  return out;
}

const WebViewConfig kConfig{"app", "app://host/", "world", "handler", "script", {}, std::nullopt, {"rules", "[]"}};

// Each message's bytes, read back strictly by cbor2 and printed by Python.
TEST(FeatureDrawing, EveryKindTravelsInItsForm) {
  WebViewConfig scripted = kConfig;
  scripted.scripts = {"a.js"};
  scripted.further_script = "b";
  UpdaterState sized{UpdaterState::Case::downloading_sized, {"2.0", "200", {}}, 5, 10, false, ""};
  const std::vector<std::pair<FeatureDrawing, std::string>> cases = {
      {{ProtectedRender{7, {}}}, "[4, 7, b'']"},
      {{ProtectedPresent{false, 7}}, "[13, 7]"},
      {{ProtectedPresent{true, 7}}, "[14, 7]"},
      {{ProtectedPanelPresent{2, "vault", std::nullopt, 1.5, {}, {"x"}}}, "[80, 2, 'vault', None, 1.5, [], ['x']]"},
      {{ProtectedPanelPresent{2, "vault", 1, 0, {}, {}}}, "[80, 2, 'vault', 1, 0.0, [], []]"},
      {{ProtectedPanelShow{2, 2}}, "[81, 2, 2]"},
      {{ProtectedPanelSignal{false, 2}}, "[82, 2]"},
      {{ProtectedPanelSignal{true, 2}}, "[83, 2]"},
      {{TextShare{3, {1, 2, std::nullopt}, "hi"}}, "[25, 3, [1, 2, None], 'hi']"},
      {{IssueMediaPick{4, 1, 1}}, "[27, 4, 1, 1]"},
      {{ArtifactCreate{1, 9, kConfig}},
       "[40, 1, 9, {0: 'app', 1: 'app://host/', 2: 'world', 3: 'handler', 4: 'script', 7: ['rules', '[]']}]"},
      {{ArtifactCreate{1, 9, scripted}},
       "[40, 1, 9, {0: 'app', 1: 'app://host/', 2: 'world', 3: 'handler', 4: 'script', 5: ['a.js'], 6: 'b', "
       "7: ['rules', '[]']}]"},
      {{ArtifactCommand{9, {0, 0, 0, ""}}}, "[41, 9, [0]]"},
      {{ArtifactCommand{9, {6, 3, 0, "t"}}}, "[41, 9, [6, 3, 't']]"},
      {{ArtifactCommand{9, {7, 4, 5, ""}}}, "[41, 9, [7, 4, 5]]"},
      {{ArtifactCover{1, 2}}, "[42, 1, 2]"},
      {{ArtifactShare{1, 5, "t"}}, "[43, 1, 5, 't']"},
      {{ArtifactAnswer{9, 3, std::nullopt}}, "[44, 9, 3, [1]]"},
      {{ArtifactAnswer{9, 3, SchemeResponse{206, {{"Content-Range", "bytes 0-1/2"}}, {1, 2}}}},
       "[44, 9, 3, [0, 206, [['Content-Range', 'bytes 0-1/2']], b'\\x01\\x02']]"},
      {{ArtifactKey{9, 1}}, "[45, 9, 1]"},
      {{ArtifactTopZone{1, 44.0}}, "[69, 1, 44.0]"},
      {{PreviewHolderStand{9, kConfig, 320, 200}},
       "[55, 9, {0: 'app', 1: 'app://host/', 2: 'world', 3: 'handler', 4: 'script', 7: ['rules', '[]']}, [320, 200]]"},
      {{CameraPanel{5, 2, "c", "s", "w", "n"}}, "[52, 5, 2, {0: 'c', 1: 's', 2: 'w', 3: 'n'}]"},
      {{CameraViewState{5, 0}}, "[53, 5, [1, False]]"},
      {{CameraViewState{5, 1}}, "[53, 5, [1, True]]"},
      {{CameraViewState{5, 2}}, "[53, 5, [0]]"},
      {{CameraViewState{5, 4}}, "[53, 5, [2]]"},
      {{CameraViewState{5, 5}}, "[53, 5, [3]]"},
      {{CameraScanCover{5, {1, 2, 3}, "t", "g", "n", "c"}}, "[54, 5, [1, 2, 3], {0: 't', 1: 'g', 2: 'n', 3: 'c'}]"},
      {{LiveViewCreate{6, "w", "e", "s"}}, "[57, 6, {0: 'w', 1: 'e', 2: 's'}]"},
      {{LiveViewPlace{6, 2, 3}}, "[58, 6, 2, 3]"},
      {{LiveViewDisplace{6}}, "[59, 6]"},
      {{LiveViewCommand{6, {3, "", 0, 1.5, 2.5, false}}}, "[60, 6, [3, 1.5, 2.5]]"},
      {{LiveViewCommand{6, {4, "", 0, 0, 0, true}}}, "[60, 6, [4, True]]"},
      {{LiveViewCommand{6, {7, "", 0, 0, 0, false}}}, "[60, 6, [7]]"},
      {{AgentPagePictureAnswered{8, 3, std::nullopt, 1}}, "[62, 8, {0: 3}, 1]"},
      {{AgentPagePictureAnswered{8, 3, 4U, 0}}, "[62, 8, {0: 3, 1: 4}, 0]"},
      {{UpdaterSignal{67}}, "[67]"},
      {{UpdaterSignal{68}}, "[68]"},
      {{UpdaterSignal{84}}, "[84]"},
      {{UpdaterStateChanged{sized,
                            UpdateWindowContent{"h", "l1", std::nullopt, std::nullopt, {}, 
                                                UpdateProgress{UpdateProgress::Case::measured, 5, 10, "5 of 10"},
                                                {}, {}, std::nullopt, "t"}}},
       "[66, [4, {0: '2.0', 1: '200'}, 5, 10], {0: 'h', 1: 'l1', 5: [2, 5, 10, '5 of 10'], 9: 't'}]"},
      {{UpdaterStateChanged{UpdaterState{UpdaterState::Case::failed, {}, 0, 0, false, "storage"},
                            UpdateWindowContent{"h", std::nullopt, "s", "c", {"n"}, {},
                                                {{UpdateWindowButton::Command::check, "Check"}},
                                                {{UpdateWindowButton::Command::later, "Later"}}, "f", "t"}}},
       "[66, [7, 'storage'], {0: 'h', 2: 's', 3: 'c', 4: ['n'], 5: [0], 6: [{0: 0, 1: 'Check'}], "
       "7: [{0: 2, 1: 'Later'}], 8: 'f', 9: 't'}]"},
  };
  std::vector<std::vector<std::uint8_t>> values;
  std::string expected;
  for (const auto& [message, repr] : cases) {
    EXPECT_EQ(ToDrawing(message).kind(), written(message)[1] < 24 ? written(message)[1] : written(message)[2])
        << repr;
    values.push_back(written(message));
    expected += repr + "\n";
  }
  EXPECT_EQ(testing::cbor2_reprs(values), expected);
  // The fixed bytes of the protected screen's present and dismiss.
  EXPECT_EQ(written({ProtectedPresent{false, 7}}), (std::vector<std::uint8_t>{0x82, 0x0D, 0x07}));
  EXPECT_EQ(written({ProtectedPresent{true, 7}}), (std::vector<std::uint8_t>{0x82, 0x0E, 0x07}));
}

std::string english(native_strings::NativeKey key, std::vector<native_strings::ArgumentValue> values = {}) {
  return native_strings::text(key, 0, std::move(values));
}

UpdaterState bare(UpdaterState::Case state) {
  UpdaterState out;
  out.state = state;
  return out;
}

TEST(UpdateWindowContent, EachStateShowsItsTextsAndButtons) {
  using native_strings::NativeKey;
  using Button = UpdateWindowButton;
  const auto counted = [](std::uint64_t bytes) { return std::to_string(bytes) + " B"; };
  const UpdateOffer offer{"2.1.0", "210", {"Faster start", "Fixes"}};
  const Button check{Button::Command::check, english(NativeKey::Update_check)};
  const Button install{Button::Command::install_and_restart, english(NativeKey::Update_installAndRestart)};
  const Button later{Button::Command::later, english(NativeKey::Update_later)};

  const auto idle = update_window_content(bare(UpdaterState::Case::idle), 0, counted);
  EXPECT_EQ(idle.headline, english(NativeKey::Update_idleHeadline));
  EXPECT_EQ(idle.buttons, std::vector<Button>{check});
  EXPECT_EQ(idle.other_buttons, std::vector<Button>{check});
  EXPECT_EQ(idle.command_title, english(NativeKey::Update_menuCheckWindows));

  const auto up_to_date = update_window_content(bare(UpdaterState::Case::up_to_date), 0, counted);
  EXPECT_EQ(up_to_date.buttons, (std::vector<Button>{{Button::Command::close, english(NativeKey::Common_close)}}));

  UpdaterState sized{UpdaterState::Case::downloading_sized, offer, 12, 10, false, ""};
  const auto downloading = update_window_content(sized, 0, counted);
  EXPECT_EQ(downloading.first_line, english(NativeKey::Update_newVersion, {std::string("2.1.0")}));
  EXPECT_EQ(downloading.lines, offer.notes);
  // The desktop clamps a received count above the total; the core sends both.
  EXPECT_EQ(downloading.progress,
            (UpdateProgress{UpdateProgress::Case::measured, 12, 10,
                            english(NativeKey::Update_receivedOfSize, {std::string("12 B"), std::string("10 B")})}));
  EXPECT_TRUE(downloading.buttons.empty());

  UpdaterState staged{UpdaterState::Case::staged, offer, 0, 0, true, ""};
  const auto only_install = update_window_content(staged, 0, counted);
  EXPECT_EQ(only_install.buttons, std::vector<Button>{install});
  EXPECT_EQ(only_install.command_title, english(NativeKey::Update_stagedMark));
  EXPECT_EQ(only_install.further_text, english(NativeKey::Update_stagedMark));
  EXPECT_EQ(only_install.second_line, english(NativeKey::Update_stagedDetail));
  staged.install_only = false;
  EXPECT_EQ(update_window_content(staged, 0, counted).buttons, (std::vector<Button>{later, install}));

  // A failure without a text of its own shows the general one and still
  // names its cause word; one in Korean comes in Korean.
  const auto failed = update_window_content({UpdaterState::Case::failed, {}, 0, 0, false, "install_unpack"}, 0, counted);
  EXPECT_EQ(failed.second_line, english(NativeKey::Update_failureGeneral));
  EXPECT_EQ(failed.third_line, english(NativeKey::Update_failureCause, {std::string("install_unpack")}));
  EXPECT_EQ(failed.progress.bar, UpdateProgress::Case::none);
  const auto storage = update_window_content({UpdaterState::Case::failed, {}, 0, 0, false, "storage"}, 1, counted);
  EXPECT_EQ(storage.second_line, native_strings::text(NativeKey::Update_failureStorage, 1));
  EXPECT_EQ(update_failure_key("install_location"), "native.Update.failureInstallLocationWindows");
  EXPECT_EQ(update_failure_key("bundle_digest"), "native.Update.failureGeneral");
}

}  // namespace
}  // namespace tavrin::drawing_wire
