#include "core/app-binding/drawing_wire/feature_messages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/app-binding/drawing_wire/wire_test_support.h"
#include "tests/support/test_paths.h"

namespace tavrin::drawing_wire {
namespace {

using testing::cbor2_messages;
using testing::fault_of;

struct DecodeCase {
  std::string body;
  FeatureCase expected;
};
struct FaultCase {
  std::string body;
  std::string fault;
};

FeatureCase decoded(const testing::Bytes& bytes) {
  auto message = decode_message(bytes);
  EXPECT_TRUE(message) << (message ? "" : message.error().display_text());
  if (!message) return AppIconStood{};
  const auto* feature = message->get_if<FeatureMessage>();
  EXPECT_NE(feature, nullptr) << "kind " << message->kind();
  return feature ? feature->message : FeatureCase(AppIconStood{});
}

void expect_decodes(const std::vector<DecodeCase>& cases) {
  std::vector<std::string> bodies;
  for (const DecodeCase& c : cases) bodies.push_back(c.body);
  const auto bytes = cbor2_messages(bodies);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_TRUE(decoded(bytes[i]) == cases[i].expected) << cases[i].body;
  }
}

void expect_faults(const std::vector<FaultCase>& cases) {
  std::vector<std::string> bodies;
  for (const FaultCase& c : cases) bodies.push_back(c.body);
  const auto bytes = cbor2_messages(bodies);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_NE(fault_of(bytes[i]).find(cases[i].fault), std::string::npos)
        << cases[i].body << " gave " << fault_of(bytes[i]);
  }
}

const std::string kTraits =
    "{0: 'g', 1: 'n', 2: 'm', 3: 'c', 4: 'v', 5: 'a', 6: 1.5, 8: 2, 9: 1}";

TEST(FigureCameraMessages, EveryKindReadsItsFields) {
  const VeskFigureTraits traits{"g", "n", "m", "c", "v", "a", 1.5F, std::nullopt, 2, 1};
  VeskFigureTraits canvas = traits;
  canvas.canvas_size = 0.25F;
  expect_decodes({
      {"[50, 1, " + kTraits + "]", VeskToCore{1, VeskFigureDescribed{false, traits}}},
      {"[52, 1, {0: 'g', 1: 'n', 2: 'm', 3: 'c', 4: 'v', 5: 'a', 6: 1.5, 7: 0.25, 8: 2, 9: 1, 12: 'x'}]",
       VeskToCore{1, VeskFigureDescribed{true, canvas}}},
      {"[53, 1, True]", VeskToCore{1, VeskFigureFlag{VeskFigureFlag::Flag::attached, true}}},
      {"[68, 1, False]", VeskToCore{1, VeskFigureFlag{VeskFigureFlag::Flag::held_off, false}}},
      {"[56, 1, 0.5]", VeskToCore{1, VeskFigureScale{0.5F}}},
      {"[61, 1, [0.5, 0.5], [10.0, 20.0, 0.0]]",
       VeskToCore{1, VeskPointer{VeskPointer::Case::contains, {0.5F, 0.5F}, {10, 20}}}},
      {"[63, 1, [1.0, 2.0], [3.0, 4.0]]", VeskToCore{1, VeskPointer{VeskPointer::Case::moved, {1, 2}, {3, 4}}}},
      {"[57, 1]", VeskToCore{1, VeskFigureAsked{57}}},
      {"[66, 1]", VeskToCore{1, VeskFigureAsked{66}}},
      {"[73, 1, 140000, 100, 200]", VeskToCore{1, VeskLiveStart{140000, 100, 200}}},
      {"[74, 1, 100, 200]", VeskToCore{1, VeskLiveResize{100, 200}}},
      {"[67, 0]", VeskUnassignedImage{0}},
      {"[76]", VeskDeviceForCompositor{}},
      {"[77, 5]", VeskCompositorTook{5}},
      {"[160, 4]", CameraComposerEntry{4}},
      {"[161, 4, 9]", CameraViewStood{4, 9}},
      {"[162, 4, True]", CameraViewContentVisible{4, true}},
      {"[163, 4, 2]", CameraPanelPressed{4, 2}},
      {"[164, 8]", CameraScanCoverGone{8}},
  });
}

TEST(FigureCameraMessages, FaultsNameTheirExpectation) {
  expect_faults({
      {"[50, 1, {1: 'n'}]", "a figure's props with a glyph"},
      {"[50, 1, {0: 'g', 1: 'n', 2: 'm', 3: 'c', 4: 'v', 5: 'a', 8: 0, 9: 0}]", "a figure's props with a size"},
      {"[50, 1, {0: 'g', 1: 'n', 2: 'm', 3: 'c', 4: 'v', 5: 'a', 6: 1.0, 8: 3, 9: 0}]",
       "a case of the vesk's framing"},
      {"[50, 1, {0: 'g', 1: 'n', 2: 'm', 3: 'c', 4: 'v', 5: 'a', 6: 1.0, 8: 0, 9: 3}]", "a case of the vesk's mode"},
      {"[56, 1, 0.1]", "a finite number that a 32-bit float holds exactly"},
      {"[56, 1, 1]", "a 64-bit float"},
      {"[73, 1, 0, 100, 100]", "the value of a pointer, which is not zero"},
      {"[61, 1, [0.5], [10.0, 20.0]]", "an array that holds every place of its form"},
      {"[61, 1, 0.5, [10.0, 20.0]]", "an array"},
      {"[67, 4294967296]", "an unsigned integer of 32 bits"},
      {"[77]", "an array that holds every place of its form"},
      {"[161, 4, 0]", "the value of a pointer, which is not zero"},
      {"[161, 4]", "an array that holds every place of its form"},
      {"[163, 4, 3]", "a case of a camera panel's control"},
      {"[162, 4, 1]", "a boolean"},
      {"[160]", "an array that holds every place of its form"},
  });
}

TEST(SmallFeatureMessages, EveryKindReadsItsFields) {
  expect_decodes({
      {"[185, 4, None]", DictationToCore{ChatComposerDictationPress{4, std::nullopt}}},
      {"[185, 4, 'ko-KR']", DictationToCore{ChatComposerDictationPress{4, "ko-KR"}}},
      {"[186, 4]", DictationToCore{ChatComposerDictationCancel{4}}},
      {"[205, True]", AppIconStood{true}},
      {"[131, 9, []]", IssueMediaPicked{9, {}}},
      {"[131, 9, ['/a.png']]", IssueMediaPicked{9, {"/a.png"}}},
      {"[106, 3]", TextShareToCore{TextShareStood{3}}},
      {"[107, 3, 2]", TextShareToCore{TextShareEnded{3, TextShareEnd::shared}}},
      {"[166, 12]", WebViewDecideFilePanel{12}},
      {"[210, []]", ShareReceived{}},
      {"[210, ['a', 'b']]", ShareReceived{{"a", "b"}}},
  });
  EXPECT_EQ(text_share_end_word(TextShareEnd::not_stood), "not_stood");
  EXPECT_EQ(text_share_end_word(TextShareEnd::dismissed), "dismissed");
  EXPECT_EQ(text_share_end_word(TextShareEnd::shared), "shared");
}

TEST(SmallFeatureMessages, FaultsNameTheirExpectation) {
  expect_faults({
      {"[185, 4]", "an array that holds every place of its form"},
      {"[185, 4, 7]", "text"},
      {"[107, 3, 3]", "a case of the end of a text share"},
      {"[205, 1]", "a boolean"},
      {"[131, 9, 'a']", "an array"},
  });
}

TEST(ArtifactMessages, EveryKindReadsItsFields) {
  const ArtifactProps props{"/a/index.html", std::nullopt, std::nullopt, "ask"};
  expect_decodes({
      {"[90, 1, 2, 3, {0: '/a/index.html', 3: 'ask', 9: 5}, 1]", ArtifactOpen{1, 2, 3, props, true}},
      {"[93, 1, 2, 3, {0: '/w', 1: 'https://o'}, 0]", ArtifactOpen{1, 2, 3, WidgetProps{"/w", "https://o"}, false}},
      {"[91, 1, {0: '/p', 1: 2.0, 2: 44.0}]", ArtifactUpdate{1, {"/p", 2.0, 44.0, std::nullopt}}},
      {"[92, 1, 0]", ArtifactShown{1, false}},
      {"[95, 1]", ArtifactClosed{false, 1}},
      {"[96, 1]", ArtifactClosed{true, 1}},
      {"[97, 4, 1, {0: 'app://x/a.js', 2: 'bytes=0-1'}]",
       WebViewServe{4, 1, {"app://x/a.js", std::nullopt, "bytes=0-1"}}},
      {"[99, 4, {1: [2, None], 2: 1}]",
       WebViewDecideNavigation{4, {std::nullopt, {WebViewNavigationTarget::Case::subframe, std::nullopt},
                                   WebViewNavigationKind::new_document, false}}},
      {"[99, 4, {0: 'https://a', 1: [0, 5], 2: 0, 3: True}]",
       WebViewDecideNavigation{4, {"https://a", {WebViewNavigationTarget::Case::new_window, std::nullopt},
                                   WebViewNavigationKind::reload, true}}},
      {"[101, 4, [b'{}', 1, 0, 'later']]",
       WebViewMessage{4, {'{', '}'}, WebViewSendingFrame::sub, WebViewSendingChannel::host_world}},
      {"[102, 4, [5, 7, 1]]",
       WebViewEngine{4, {WebViewEngineEvent::Case::answered, 7, WebViewEvaluationEnd::threw}}},
      {"[102, 4, [3, 2]]", WebViewEngine{4, {WebViewEngineEvent::Case::presented, 0, WebViewEvaluationEnd::dropped}}},
      {"[102, 4, [0]]", WebViewEngine{4, {}}},
      {"[103, 4]", WebViewGone{4}},
      {"[104]", WebViewDataFolder{}},
      {"[104, 1, 2]", WebViewDataFolder{}},
      {"[105, 4, [0, b'PNG']]", WebViewPictured{4, std::vector<std::uint8_t>{'P', 'N', 'G'}}},
      {"[105, 4, [1]]", WebViewPictured{4, std::nullopt}},
  });
}

TEST(ArtifactMessages, FaultsNameTheirExpectation) {
  expect_faults({
      {"[92, 1, 2]", "a case of shown"},
      {"[90, 1, 2, 3, {3: 'ask'}, 1]", "the props of an artifact with their path"},
      {"[90, 1, 2, 3, {0: '/p'}]", "an array that holds every place of its form"},
      {"[93, 1, 2, 3, {0: '/w'}, 1]", "the props of a widget with their origin"},
      {"[97, 4, 1, {1: 'GET'}]", "a folder request with its address"},
      {"[99, 4, {2: 0}]", "the key TARGET of `navigation_ask`"},
      {"[99, 4, {1: [1]}]", "the key KIND of `navigation_ask`"},
      {"[99, 4, {1: [2]}]", "an array that holds every place of its form"},
      {"[99, 4, {1: [3], 2: 0}]", "a case of the navigation target"},
      {"[99, 4, {1: [1], 2: 2}]", "a case of the navigation kind"},
      {"[102, 4, [6]]", "a case of the engine event"},
      {"[102, 4, [3, 3]]", "a case of the evaluation's end"},
      {"[101, 4, ['text', 0, 0]]", "a byte string"},
      {"[101, 4, [b'x', 2, 0]]", "a case of the sending frame"},
      {"[101, 4, [b'x', 0, 2]]", "a case of the sending channel"},
      {"[105, 4, [2]]", "a case of the snapshot answer"},
      {"[91, 1, {0: '/p', 1: 2}]", "a 64-bit float"},
  });
}

TEST(LiveViewMessages, EveryKindReadsItsFields) {
  expect_decodes({
      {"[108, 1, 2, 3, ['req', [None, False], 1, 0]]", LiveViewOpen{1, 2, 3, "req", {std::nullopt, false}, true, false}},
      {"[109, 1]", LiveViewClose{1}},
      {"[154, 1, [2.0, True, 7]]", LiveViewUpdate{1, {2.0, true}}},
      {"[155, 1, 0, 1]", LiveViewSight{1, false, true}},
      {"[159, 'pasted']", LiveViewPaste{"pasted"}},
      {"[171, 5, {1: [1], 2: 1}]",
       LiveConnectionDecideNavigation{5, {std::nullopt, {WebViewNavigationTarget::Case::main_frame, std::nullopt},
                                          WebViewNavigationKind::new_document, false}}},
      {"[172, 5, [2, 65535]]", LiveConnectionEvent{5, {RemoteEvent::Case::responded, false, 65535, 0, std::nullopt}}},
      {"[172, 5, [4, 9, None]]", LiveConnectionEvent{5, {RemoteEvent::Case::answered, false, 0, 9, std::nullopt}}},
      {"[172, 5, [4, 9, 'ok']]", LiveConnectionEvent{5, {RemoteEvent::Case::answered, false, 0, 9, "ok"}}},
      {"[172, 5, [1, True]]", LiveConnectionEvent{5, {RemoteEvent::Case::load_failed, true, 0, 0, std::nullopt}}},
      {"[173, 5]", LiveConnectionGone{5}},
  });
}

TEST(LiveViewMessages, FaultsNameTheirExpectation) {
  expect_faults({
      {"[108, 1, 2, 3, ['req', [None, False], 1]]", "an array that holds every place of its form"},
      {"[154, 1, [2, True]]", "a 64-bit float"},
      {"[155, 1, 1, 2]", "a case of the foreground"},
      {"[172, 5, [2, 65536]]", "an unsigned integer of 16 bits"},
      {"[172, 5, [6]]", "a case of the remote event"},
      {"[159]", "an array that holds every place of its form"},
  });
}

TEST(ProtectedMessages, EveryKindReadsItsFields) {
  const std::string row = "[1, [0.0, 0.0, 10.0, 10.0], [1.0, 1.0, 2.0, 2.0], False, [None, [0.0, 0.0, 1.0, 1.0]], None]";
  const ProtectedPanelRow expected_row{
      1, {0, 0, 10, 10}, {1, 1, 2, 2}, false,
      std::vector<std::optional<PlacementFrame>>{std::nullopt, PlacementFrame{0, 0, 1, 1}}, std::nullopt};
  expect_decodes({
      {"[72, 3, [0]]", ProtectedToCore{3, ProtectedWindowPresented{}}},
      {"[72, 3, [1, 3]]", ProtectedToCore{3, ProtectedWindowPresented{std::uint8_t{2}}}},
      {"[80, 3, 1, 77, 300.0, 200.0, {0: 0, 1: 1, 7: 'x'}]",
       ProtectedToCore{3, ProtectedAttach{false, 1, 77, 300, 200, {false, true}}}},
      {"[219, 3, 1, 78, 30.0, 20.0, {0: 1, 1: 0}]",
       ProtectedToCore{3, ProtectedAttach{true, 1, 78, 30, 20, {true, false}}}},
      {"[81, 3, {0: 1, 1: 1}]", ProtectedToCore{3, ProtectedEnvironment{{true, true}}}},
      {"[82, 3]", ProtectedToCore{3, ProtectedSurfaceSignal{false}}},
      {"[84, 3]", ProtectedToCore{3, ProtectedSurfaceSignal{true}}},
      {"[83, 3, 12, 'secret']", ProtectedToCore{3, ProtectedCopy{12, "secret"}}},
      {"[220, 3, [1, 1]]", ProtectedToCore{3, ProtectedPanelPresented{std::uint8_t{1}}}},
      {"[221, 3, [None, None, False, False, True]]",
       ProtectedToCore{3, ProtectedPanelReading{std::nullopt, std::nullopt, false, false, true}}},
      {"[221, 3, [" + row + ", 1, True, False, False]]",
       ProtectedToCore{3, ProtectedPanelReading{expected_row, std::uint8_t{1}, true, false, false}}},
      {"[222, 3, [1, 1]]", ProtectedToCore{3, ProtectedPanelEvent{ProtectedPanelEvent::Case::field_keys, 1}}},
      {"[225, 3, 1]", ProtectedToCore{3, ProtectedPanelFieldKeys{1}}},
      {"[223, 'vault', 1]", ProtectedPanelPlacePressed{"vault", 1}},
      {"[224]", ProtectedPanelBare{224}},
      {"[226]", ProtectedPanelBare{226}},
  });
}

TEST(ProtectedMessages, FaultsNameTheirExpectation) {
  expect_faults({
      {"[72, 3, [1, 2]]", "an error of a protected window"},
      {"[72, 3, [1, 5]]", "an error of a protected window"},
      {"[72, 3, [2]]", "a case of the protected window's outcome"},
      {"[80, 3, 1, 77, 300.0, 200.0, {0: 1}]", "the facts of a protected window with its visibility"},
      {"[80, 3, 1, 77, 300.0, 200.0, {0: 2, 1: 0}]", "an appearance of a protected window"},
      {"[80, 3, 1, 77, 300.0, 200.0]", "an array that holds every place of its form"},
      {"[221, 3, [None, 2, False, False, False]]", "a case of a panel's row"},
      {"[222, 3, [2, 0]]", "a case of a panel's event"},
      {"[222, 3, [0, 2]]", "a case of an outside press's end"},
      {"[220, 3, [1, 2]]", "an error of a panel's present"},
      {"[225, 3, 2]", "a case of what a panel's field asks the keys by"},
  });
  // {1: 0, 0: 1}: cbor2 keeps a dict's order, so the keys arrive descending.
  expect_faults({{"[80, 3, 1, 77, 300.0, 200.0, {1: 0, 0: 1}]", "record keys in ascending order"}});
}

TEST(AgentPageMessages, EveryKindReadsItsFields) {
  const auto bytes = cbor2_messages({"[129, [{'kind': 'prose'}], None, None]", "[129, [], {'a': 1.0}, 'p/q']",
                                     "[178, 4, [], 'p']"});
  const auto blocks = std::get<TryAgentPageBlocks>(decoded(bytes[0]));
  EXPECT_EQ(blocks.blocks.kind(), json::JsonValue::Kind::Array);
  EXPECT_FALSE(blocks.control_values);
  EXPECT_FALSE(blocks.control_path);
  const auto with_values = std::get<TryAgentPageBlocks>(decoded(bytes[1]));
  EXPECT_TRUE(with_values.control_values);
  EXPECT_EQ(with_values.control_path, "p/q");
  EXPECT_EQ(std::get<TryAgentPagePicturesStood>(decoded(bytes[2])).pictures, 4U);

  expect_decodes({
      {"[130, 1, 2, [2, 'a', 'b', None, 'd'], 'shown']",
       AgentPagePressed{1, 2, {PageAction::Case::prompt, "a", "b", std::nullopt, "d"}, "shown"}},
      {"[130, 1, 2, [0, 'https://x', 'later'], '']", AgentPagePressed{1, 2, {PageAction::Case::url, "https://x", "", std::nullopt, ""}, ""}},
      {"[179, 4]", AgentPagePicturesLetGo{4}},
      {"[180, 4, {0: 3}]", AgentPagePictureAt{AgentPagePictureAt::Case::wanted, 4, {3, std::nullopt}}},
      {"[181, 4, {0: 3, 1: 2, 5: 'x'}]", AgentPagePictureAt{AgentPagePictureAt::Case::asked, 4, {3, 2U}}},
      {"[182, 4, {0: 0}]", AgentPagePictureAt{AgentPagePictureAt::Case::unreadable, 4, {0, std::nullopt}}},
      {"[191, 4, 'item', [4, 255]]", AgentPageControlPress{4, "item", {PageControlPart::Case::star, 255}}},
      {"[191, 4, 'item', [3, 7]]", AgentPageControlPress{4, "item", {PageControlPart::Case::option, 7}}},
      {"[191, 4, 'item', [0]]", AgentPageControlPress{4, "item", {PageControlPart::Case::toggle, 0}}},
  });
}

TEST(AgentPageMessages, FaultsNameTheirExpectation) {
  expect_faults({
      {"[180, 4, {1: 2}]", "the key BLOCK of `page_picture_place`"},
      {"[180, 4, {0: 4294967296}]", "an unsigned integer of 32 bits"},
      {"[191, 4, 'i', [4, 0]]", "an unsigned integer from 1 to 255"},
      {"[191, 4, 'i', [3]]", "an array that holds every place of its form"},
      {"[191, 4, 'i', [5]]", "a part of a page control"},
      {"[130, 1, 2, [4, 'x'], 's']", "a case of a page's action"},
      {"[179]", "an array that holds every place of its form"},
  });
}

// Every seed of the decoder's fuzz corpus (one per kind at least) decodes,
// and none of them is left untyped.
TEST(FeatureMessages, EverySeedOfTheCorpusDecodesTyped) {
  const auto folder = std::filesystem::path(tavrin::test_support::source_path("core/app-binding/drawing_wire/fuzz_corpus"));
  int seeds = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::ifstream file(entry.path(), std::ios::binary);
    const testing::Bytes bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    auto message = decode_message(bytes);
    ASSERT_TRUE(message) << entry.path() << ": " << message.error().display_text();
    EXPECT_EQ(message->get_if<UntypedMessage>(), nullptr) << entry.path();
    ++seeds;
  }
  EXPECT_GT(seeds, 150);
}

}  // namespace
}  // namespace tavrin::drawing_wire
