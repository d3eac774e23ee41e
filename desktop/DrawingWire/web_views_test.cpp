#include "desktop/DrawingWire/web_views.h"

#include <gtest/gtest.h>

#include "desktop/DrawingWire/drawing_wire_decoder.h"
#include "desktop/DrawingWire/to_core_writer.h"
#include "desktop/DrawingWire/batch_test_support.h"

namespace tavrin::desktop::drawing_wire {
namespace {

using testing::C;
using testing_batches::answer;
using testing_batches::one;
using testing_batches::refusal;

C config(std::initializer_list<std::pair<std::uint64_t, C>> entries) { return C::map(entries); }
C full_config() {
  return C::map({{0, C::t("tavrin-app")}, {1, C::t("tavrin-app://run/index.html")}, {2, C::t("host")},
                 {3, C::t("bridge")}, {4, C::t("host();")}, {7, C::arr({C::t("rules"), C::t("[]")})}});
}
WebViewConfig full_config_value() {
  return {"tavrin-app", "tavrin-app://run/index.html", "host", "bridge", "host();", {}, std::nullopt,
          {"rules", "[]"}};
}

TEST(ArtifactDecoder, MessagesOfEveryKind) {
  using namespace artifact;
  struct Case {
    C message;
    ArtifactToDrawing expected;
  };
  const Case cases[] = {
      {C::arr({C::u(40), C::u(1), C::u(7), full_config()}),
       Create{ArtifactNumber{1}, WebViewRunNumber{7}, full_config_value()}},
      {C::arr({C::u(41), C::u(7), C::arr({C::u(6), C::u(5), C::t("answer()")})}),
       Command{WebViewRunNumber{7}, web_view_command::Ask{5, "answer()"}}},
      {C::arr({C::u(41), C::u(7), C::arr({C::u(3), C::u(1)})}), Command{WebViewRunNumber{7}, web_view_command::Destroy{true}}},
      {C::arr({C::u(41), C::u(7), C::arr({C::u(7), C::u(640), C::u(480)})}),
       Command{WebViewRunNumber{7}, web_view_command::Snapshot{640, 480}}},
      {C::arr({C::u(42), C::u(2), C::u(2)}), Cover{ArtifactNumber{2}, ArtifactCover::Lifted}},
      {C::arr({C::u(43), C::u(2), C::u(9), C::t("shared")}), Share{ArtifactNumber{2}, 9, "shared"}},
      {C::arr({C::u(44), C::u(7), C::u(3), C::arr({C::u(0), C::u(65535), C::arr({}), C::raw({0x40})})}),
       SchemeAnswer{WebViewRunNumber{7}, WebViewServeNumber{3}, SchemeRespond{65535, {}, {}}}},
      {C::arr({C::u(44), C::u(7), C::u(3),
               C::arr({C::u(0), C::u(200), C::arr({C::arr({C::t("Content-Type"), C::t("text/html")})}),
                       C::raw({0x42, 0x68, 0x69})})}),
       SchemeAnswer{WebViewRunNumber{7}, WebViewServeNumber{3}, SchemeRespond{200, {{"Content-Type", "text/html"}}, {'h', 'i'}}}},
      {C::arr({C::u(44), C::u(7), C::u(3), C::arr({C::u(1)})}),
       SchemeAnswer{WebViewRunNumber{7}, WebViewServeNumber{3}, SchemeFail{}}},
      {C::arr({C::u(45), C::u(7), C::u(1)}), Key{WebViewRunNumber{7}, WebViewPageKey::RegionNext}},
      {C::arr({C::u(69), C::u(2), C::f(48.5)}), TopZone{ArtifactNumber{2}, 48.5}},
  };
  for (const auto& c : cases) {
    auto got = one(c.message);
    ASSERT_TRUE(got) << to_string(got.error());
    EXPECT_EQ(*got, ToDrawing(to_drawing::Artifact{c.expected})) << c.message.bytes().size();
  }
}

TEST(ArtifactDecoder, ConfigurationsKeepTheirOptionalMembersAndNameTheMissingOne) {
  auto with_all = one(C::arr({C::u(40), C::u(1), C::u(7),
                              config({{0, C::t("s")}, {1, C::t("u")}, {2, C::t("w")}, {3, C::t("m")}, {4, C::t("h")},
                                      {5, C::arr({C::t("a();"), C::t("b();")})}, {6, C::t("world();")},
                                      {7, C::arr({C::t("id"), C::t("enc"), C::t("third")})}, {9, C::u(1)}})}));
  ASSERT_TRUE(with_all) << to_string(with_all.error());
  const auto& created = std::get<artifact::Create>(std::get<to_drawing::Artifact>(*with_all).message);
  EXPECT_EQ(created.config.document_scripts, (std::vector<std::string>{"a();", "b();"}));
  EXPECT_EQ(created.config.host_world_script, std::optional<std::string>("world();"));
  EXPECT_EQ(created.config.content_rules, (WebViewContentRules{"id", "enc"}));

  // The required members are checked in the order scheme, address, world, handler, script, rules.
  EXPECT_EQ(refusal(C::arr({C::u(40), C::u(1), C::u(7),
                            config({{0, C::t("s")}, {1, C::t("u")}, {2, C::t("w")}, {4, C::t("h")},
                                    {7, C::arr({C::t("id"), C::t("enc")})}})})),
            "the key MESSAGE_HANDLER of `web_view_config`");
  EXPECT_EQ(refusal(C::arr({C::u(40), C::u(1), C::u(7), config({{7, C::u(1)}})})), "an array");
  EXPECT_EQ(refusal(C::arr({C::u(40), C::u(1), C::u(7), config({})})), "the key SCHEME of `web_view_config`");
  EXPECT_EQ(refusal(C::arr({C::u(40), C::u(1), C::u(7), config({{0, C::t("s")}, {1, C::t("u")}, {2, C::t("w")},
                                                                {3, C::t("m")}, {4, C::t("h")}})})),
            "the key CONTENT_RULES of `web_view_config`");

  // [40, 1, 7, {7: ["id"]}]: the kind takes bytes 7 and 8, the rules' array sits at byte 13.
  auto short_rules = one(C::arr({C::u(40), C::u(1), C::u(7), config({{7, C::arr({C::t("id")})}})}));
  ASSERT_FALSE(short_rules);
  EXPECT_EQ(short_rules.error(), DrawingWireFault(Malformed{13, "an array that holds every place of its form"}));
}

TEST(ArtifactDecoder, CasesOutOfRangeAreRefusedWhereTheirFormSays) {
  struct Case {
    C message;
    std::int32_t offset;
    const char* expected;
  };
  // The message starts at byte 6 and its kind takes two bytes: [41, 7, command]
  // puts the command's array at byte 10 and its case number at 11.
  const Case cases[] = {
      {C::arr({C::u(41), C::u(7), C::arr({C::u(8)})}), 10, "a case of the run command"},
      {C::arr({C::u(41), C::u(7), C::arr({C::u(5), C::u(2)})}), 12, "a case of the playback"},
      {C::arr({C::u(41), C::u(7), C::arr({C::u(3), C::u(2)})}), 12, "a case of the page at the end"},
      {C::arr({C::u(41), C::u(7), C::arr({C::u(3)})}), 10, "an array that holds every place of its form"},
      {C::arr({C::u(41), C::u(7), C::arr({C::u(7), C::u(1ULL << 32), C::u(1)})}), 12, "an unsigned integer of 32 bits"},
      {C::arr({C::u(42), C::u(2), C::u(3)}), 10, "a case of the cover"},
      {C::arr({C::u(45), C::u(2), C::u(3)}), 10, "a case of the page key"},
      {C::arr({C::u(44), C::u(7), C::u(3), C::arr({C::u(2)})}), 11, "a case of the scheme answer"},
      {C::arr({C::u(44), C::u(7), C::u(3), C::arr({C::u(0), C::u(65536), C::arr({}), C::raw({0x40})})}), 13,
       "a status of 16 bits"},
      {C::arr({C::u(69), C::u(2), C::u(48)}), 10, "a 64-bit float"},
  };
  for (const auto& c : cases) {
    auto got = one(c.message);
    ASSERT_FALSE(got) << c.expected;
    EXPECT_EQ(got.error(), DrawingWireFault(Malformed{c.offset, c.expected}));
  }
}

TEST(LiveViewDecoder, MessagesCommandsAndConfigurations) {
  using namespace live_view;
  namespace rc = remote_command;
  const C good_config = C::map({{0, C::t("world")}, {1, C::t("end();")}, {2, C::t("start();")}});
  struct Case {
    C message;
    LiveViewToDrawing expected;
  };
  const Case cases[] = {
      {C::arr({C::u(57), C::u(3), good_config}), Create{LiveConnectionNumber{3}, {"world", "start();", "end();"}}},
      {C::arr({C::u(58), C::u(3), C::u(12), C::u(40)}), Place{LiveConnectionNumber{3}, 12, 40}},
      {C::arr({C::u(59), C::u(3)}), Displace{LiveConnectionNumber{3}}},
      {C::arr({C::u(60), C::u(3), C::arr({C::u(0), C::t("https://example.org/")})}),
       Command{LiveConnectionNumber{3}, rc::Load{"https://example.org/"}}},
      {C::arr({C::u(60), C::u(3), C::arr({C::u(2), C::u(5), C::t("x()"), C::u(1)})}),
       Command{LiveConnectionNumber{3}, rc::Ask{5, "x()"}}},
      {C::arr({C::u(60), C::u(3), C::arr({C::u(3), C::f(800), C::f(600)})}),
       Command{LiveConnectionNumber{3}, rc::SetDocumentSize{800, 600}}},
      {C::arr({C::u(60), C::u(3), C::arr({C::u(5), C::b(true)})}), Command{LiveConnectionNumber{3}, rc::Focus{true}}},
      {C::arr({C::u(60), C::u(3), C::arr({C::u(6)})}), Command{LiveConnectionNumber{3}, rc::Unload{}}},
      {C::arr({C::u(60), C::u(3), C::arr({C::u(7)})}), Command{LiveConnectionNumber{3}, rc::Destroy{}}},
  };
  for (const auto& c : cases) {
    auto got = one(c.message);
    ASSERT_TRUE(got) << to_string(got.error());
    EXPECT_EQ(*got, ToDrawing(to_drawing::LiveView{c.expected}));
  }

  // Missing texts are named in the order host world, start script, end script.
  EXPECT_EQ(refusal(C::arr({C::u(57), C::u(3), C::map({{0, C::t("w")}, {2, C::t("s")}})})),
            "the key DOCUMENT_END_SCRIPT of `remote_view_config`");
  EXPECT_EQ(refusal(C::arr({C::u(57), C::u(3), C::map({{0, C::t("w")}, {1, C::t("e")}})})),
            "the key DOCUMENT_START_PAGE_SCRIPT of `remote_view_config`");
  EXPECT_EQ(refusal(C::arr({C::u(57), C::u(3), C::map({})})), "the key HOST_WORLD of `remote_view_config`");
  // [60, 3, [8]]: the case number sits at byte 11.
  auto eight = one(C::arr({C::u(60), C::u(3), C::arr({C::u(8)})}));
  ASSERT_FALSE(eight);
  EXPECT_EQ(eight.error(), DrawingWireFault(Malformed{11, "a case of the remote command"}));
  auto whole = one(C::arr({C::u(60), C::u(3), C::arr({C::u(3), C::u(800), C::u(600)})}));
  ASSERT_FALSE(whole);
  EXPECT_EQ(whole.error(), DrawingWireFault(Malformed{12, "a 64-bit float"}));
}

TEST(WebViewAnswers, NavigationAndFilePanelDecisions) {
  auto allow = DrawingWireDecoder::asked(answer(99, C::u(0)).bytes(), answer_forms::web_view_decide_navigation);
  ASSERT_TRUE(allow);
  EXPECT_EQ(allow->answer, WebViewNavigationDecision::Allow);
  auto cancel = DrawingWireDecoder::asked(answer(171, C::u(1)).bytes(), answer_forms::live_connection_decide_navigation);
  ASSERT_TRUE(cancel);
  EXPECT_EQ(cancel->answer, WebViewNavigationDecision::Cancel);
  auto two = DrawingWireDecoder::asked(answer(99, C::u(2)).bytes(), answer_forms::web_view_decide_navigation);
  ASSERT_FALSE(two);
  EXPECT_EQ(std::get<Malformed>(two.error()).expected, "a case of the navigation decision");
  auto panel = DrawingWireDecoder::asked(answer(166, C::u(2)).bytes(), answer_forms::web_view_decide_file_panel);
  ASSERT_FALSE(panel);
  EXPECT_EQ(std::get<Malformed>(panel.error()).expected, "a case of the file panel decision");
}

TEST(WebViewMessages, TextShareAndPreviewHolderBorrowOtherRecords) {
  const C origin = C::arr({C::u(7), C::u(9), C::null()});
  auto share = one(C::arr({C::u(25), C::u(4), origin, C::t("a text")}));
  ASSERT_TRUE(share) << to_string(share.error());
  EXPECT_EQ(*share, ToDrawing(to_drawing::TextShare{4, ChatFileOrigin{WindowId{7}, ScreenInstanceNumber{9}, std::nullopt},
                                                    "a text"}));
  EXPECT_EQ(refusal(C::arr({C::u(25), C::u(4), C::arr({C::u(7)}), C::t("a text")})),
            "an array that holds every place of its form");

  auto stand = one(C::arr({C::u(55), C::u(2), full_config(), C::arr({C::u(320), C::u(200)})}));
  ASSERT_TRUE(stand) << to_string(stand.error());
  EXPECT_EQ(*stand, ToDrawing(to_drawing::PreviewHolderStand{2, full_config_value(), {320, 200}}));
  EXPECT_EQ(refusal(C::arr({C::u(55), C::u(2), full_config(), C::arr({C::u(1ULL << 32), C::u(200)})})),
            "an unsigned integer of 32 bits");
}

}  // namespace
}  // namespace tavrin::desktop::drawing_wire
