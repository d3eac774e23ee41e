#include "desktop/DrawingWire/chat_rows.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "desktop/WireBytes/testing/cbor_builder.h"

namespace tavrin::desktop::drawing_wire {
namespace {

using testing::C;
using Outcome = std::variant<std::monostate, DrawingWireFault>;

// Runs a decoder over the bytes and demands that it used every byte.
template <class Decoder>
auto decoded(const C& c, Decoder decoder) {
  DrawingWireReader reader(c.bytes());
  auto value = decoder(reader);
  reader.finish();
  return value;
}

template <class Decoder>
std::optional<DrawingWireFault> fault_of(const C& c, Decoder decoder) {
  try {
    decoded(c, decoder);
    return std::nullopt;
  } catch (const DrawingWireException& e) {
    return e.fault();
  }
}

C inline_text(const std::string& text) { return C::map({{0, C::t(text)}}); }

C row(std::initializer_list<std::pair<std::uint64_t, C>> extra, C kind, bool with_id = true) {
  std::vector<std::pair<std::uint64_t, C>> entries;
  if (with_id) entries.push_back({0, C::t("r")});
  entries.push_back({1, std::move(kind)});
  entries.push_back({2, C::arr({C::u(0)})});
  entries.push_back({3, C::u(3)});
  entries.push_back({4, C::arr({C::u(0), C::u(0), C::u(0)})});
  for (const auto& e : extra) entries.push_back(e);
  entries.push_back({11, C::map({})});
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::uint8_t> bytes;
  wire_bytes::append_head(bytes, 0xA0, entries.size());
  for (const auto& [k, v] : entries) {
    wire_bytes::append_head(bytes, 0x00, k);
    bytes.insert(bytes.end(), v.bytes().begin(), v.bytes().end());
  }
  return C::raw(bytes);
}

C column() { return C::map({{0, C::t("col")}}); }

TEST(ChatBlocks, EveryCaseAndItsRefusals) {
  const C run = C::map({{0, C::u(2)}, {1, C::u(5)}, {3, C::t("https://a.example")}});
  const C button = C::map({{1, C::t("Go")}, {2, C::arr({C::u(0), C::t("say"), C::b(true), C::null()})},
                           {3, C::u(4)}, {4, C::arr({C::u(1), C::t("sent")})}});
  const C blocks = C::arr({
      C::arr({C::u(0), C::map({{0, C::t("hello")}, {1, C::arr({run})}})}),
      C::arr({C::u(1), C::u(2), inline_text("Title"), C::null()}),
      C::arr({C::u(2), C::arr({C::map({{0, C::u(1)}, {3, inline_text("item")}}),
                               C::map({{0, C::u(1)}, {2, C::b(false)}, {3, inline_text("done")}})})}),
      C::arr({C::u(4), C::t("x = 1"), C::null()}),
      C::arr({C::u(5)}),
      C::arr({C::u(6), C::arr({inline_text("h")}), C::arr({C::arr({inline_text("c")})}), C::arr({C::u(2)})}),
      C::arr({C::u(8), C::arr({button})}),
      C::arr({C::u(10), C::arr({C::arr({inline_text("pic"), C::t("dropped")})}), inline_text("cap")}),
      C::arr({C::u(11), C::map({{0, C::t("app://x")}, {1, C::u(7)}, {3, C::u(4)}}), C::t("ref")}),
      C::arr({C::u(12), C::arr({C::arr({C::u(0), inline_text("inner")})}), C::arr({})}),
      C::arr({C::u(14), C::t("extra places are passed over")}),
  });
  const auto got = decoded(blocks, decode::chat_blocks);
  ASSERT_EQ(got.size(), 11u);
  const auto& paragraph = std::get<markdown::Paragraph>(got[0].value);
  EXPECT_EQ(paragraph.text.runs.at(0), (ChatInlineRun{2, 5, {}, "https://a.example"}));
  EXPECT_TRUE(paragraph.text.ranges.empty());
  EXPECT_EQ(std::get<markdown::Heading>(got[1].value).level, 2);
  const auto& items = std::get<markdown::List>(got[2].value).items;
  EXPECT_EQ(items[0].flag, std::nullopt);  // absent differs from false
  EXPECT_EQ(items[1].flag, std::optional<bool>(false));
  EXPECT_EQ(std::get<markdown::CodeBlock>(got[3].value), (markdown::CodeBlock{"x = 1", std::nullopt}));
  EXPECT_EQ(got[4].value, ChatMarkdownBlock{markdown::Rule{}}.value);
  EXPECT_EQ(std::get<markdown::Table>(got[5].value).alignments,
            std::vector{ChatMarkdownTableAlignmentValue::Trailing});
  const auto& b = std::get<markdown::Buttons>(got[6].value).buttons.at(0);
  EXPECT_EQ(b.action, ChatButtonKind(chat_button::Prompt{true}));
  EXPECT_EQ(b.standing, ChatButtonStanding(chat_button::Sent{"sent"}));
  EXPECT_EQ(std::get<markdown::Gallery>(got[7].value).images.at(0).text.text, "pic");
  EXPECT_EQ(std::get<markdown::AppReference>(got[8].value).reference.sole_face,
            ChatAppReferenceSoleFaceValue::Navigation);
  const auto& card = std::get<markdown::Card>(got[9].value);
  EXPECT_EQ(card.blocks, (std::vector<ChatMarkdownBlock>{{markdown::Paragraph{{"inner", {}, {}}}}}));
  EXPECT_TRUE(card.numbers.empty());
  EXPECT_TRUE(std::holds_alternative<markdown::ParagraphBreak>(got[10].value));

  struct Case {
    C bytes;
    DrawingWireFault fault;
  };
  const Case cases[] = {
      {C::arr({C::u(13)}), Malformed{1, "a case of a markdown block"}},
      {C::arr({C::u(15)}), Malformed{1, "a case of a markdown block"}},
      {C::arr({C::u(1), C::raw({0x19, 0x01, 0x00}), inline_text("t"), C::null()}),
       Malformed{2, "a heading's level within 8 bits"}},
      {C::arr({C::u(0), C::map({{1, C::arr({})}})}), Malformed{2, "an inline text with its text"}},
      {C::arr({C::u(0), C::map({{0, C::t("t")}, {1, C::arr({C::map({{0, C::u(1)}})})}})}),
       Malformed{8, "an inline run with an end"}},
      {C::arr({C::u(6), C::arr({}), C::arr({}), C::arr({C::u(3)})}), Malformed{5, "a case of a table's alignment"}},
      {C::arr({C::u(8), C::arr({C::map({{1, C::t("x")}, {2, C::arr({C::u(0), C::t("a"), C::b(true)})}})})}),
       Malformed{8, "an array that holds every place of its form"}},
  };
  for (const auto& c : cases) EXPECT_EQ(fault_of(c.bytes, decode::chat_block), std::optional(c.fault));
}

TEST(ChatAttachments, ColumnPhotosFilesAndRefusals) {
  const C photo = C::map({{0, C::t("/p.png")}, {1, C::arr({C::u(4), C::u(3)})}, {5, C::u(0)}, {13, C::arr({C::u(1), C::u(9)})}});
  const C file = C::map({{0, photo}, {1, C::t("a.pdf")}, {2, C::t("pdf")}, {3, C::arr({C::t("1 MB"), C::t("PDF")})},
                         {4, C::u(1)}, {5, C::t("mark")}, {6, C::map({{1, C::arr({C::u(2)})}})}});
  const C full = C::map({{0, C::t("col")}, {1, C::t("passed over")}, {2, C::arr({file})},
                         {3, C::arr({C::map({{0, C::t("/page")}})})},
                         {4, C::arr({C::map({{0, C::t("gone")}, {1, C::t("/gone")}, {3, C::u(1)}})})},
                         {5, C::arr({C::map({{0, photo}, {1, C::t("p")}})})}});
  const auto got = decoded(full, decode::attachment_column);
  EXPECT_EQ(got.photos.at(0).attachment.still, ChatThumbnail(chat_thumbnail::Arrived{9}));
  EXPECT_EQ(got.photos.at(0).attachment.key5_number, std::optional<std::uint64_t>(0));  // present zero kept
  EXPECT_EQ(got.photos.at(0).attachment.key6_number, std::nullopt);
  EXPECT_EQ(got.files.at(0).family, ChatFileFamily::Pdf);
  EXPECT_EQ(got.files.at(0).video->first_picture, ChatThumbnail(chat_thumbnail::Failed{}));
  EXPECT_EQ(got.unresolved_lines.at(0).copy, 1);
  EXPECT_EQ(got.pages.at(0).path, "/page");

  const auto only_id = decoded(column(), decode::attachment_column);
  EXPECT_TRUE(only_id.files.empty() && only_id.pages.empty() && only_id.unresolved_lines.empty() &&
              only_id.photos.empty());

  struct Case {
    C bytes;
    DrawingWireFault fault;
  };
  const Case cases[] = {
      {C::map({{4, C::arr({C::map({{0, C::t("l")}, {3, C::u(0)}})})}}), Malformed{3, "an attachment with a path"}},
      {C::map({{5, C::arr({C::map({{0, C::map({{0, C::t("/p")}, {5, C::f(1)}})}})})}}),
       Malformed{11, "an unsigned integer"}},
      {C::map({{5, C::arr({C::map({{0, C::map({{0, C::t("/p")}, {7, C::u(1)}})}})})}}), Malformed{11, "a 64-bit float"}},
      {C::map({{5, C::arr({C::map({{0, C::map({{0, C::t("/p")}, {13, C::map({})}})}})})}}), Malformed{11, "an array"}},
      {C::map({{2, C::arr({C::map({{4, C::u(10)}})})}}), Malformed{5, "a case of a file's family"}},
      {C::map({{2, C::arr({})}}), Malformed{0, "an attachment column with an id"}},
  };
  for (const auto& c : cases) EXPECT_EQ(fault_of(c.bytes, decode::attachment_column), std::optional(c.fault));
}

TEST(ChatRows, KindsSidesAndCards) {
  // A user bubble with every place.
  const C user = C::arr({C::u(3), C::t("hi"), column(), C::map({{0, C::t("Mina")}, {1, C::t("quoted")}}),
                         C::arr({C::arr({C::u(0), C::u(2)})}), C::map({{0, C::t("https://x")}}), C::b(true), C::null(),
                         C::arr({C::u(2), C::t("Read")}), C::u(2), C::null(), C::b(false)});
  const auto bubble = decoded(row({{6, C::u(1)}, {10, C::arr({C::arr({C::t("+1"), C::t("2")})})}}, user), decode::chat_row);
  const auto& u = std::get<row_kind::UserBubble>(bubble.kind);
  EXPECT_EQ(u.side, ChatRowSide::Trailing);
  EXPECT_EQ(u.reply->quoted_text, std::optional<std::string>("quoted"));
  EXPECT_EQ(u.ranges, (std::vector<ChatInlineRange>{{0, 2}}));
  EXPECT_EQ(u.delivery, (ChatDeliveryLabel{2, "Read"}));
  EXPECT_EQ(u.send_state, std::optional<std::uint8_t>(2));
  EXPECT_EQ(bubble.badges, (std::vector<ChatRowReactionBadge>{{"+1", "2"}}));
  EXPECT_TRUE(bubble.joins_above() && bubble.joins_below());

  // A text row: its button taps are passed over whole, whatever they hold.
  const C text = C::arr({C::u(8), C::u(4), C::arr({C::arr({C::u(5)})}), C::null(), C::null(), C::null(),
                         C::map({{9, C::arr({C::t("anything")})}}), C::t("Agent"), C::b(false), C::arr({}), C::arr({}),
                         C::arr({}), C::t("an extra place")});
  const auto t = std::get<row_kind::Text>(decoded(row({{6, C::u(0)}}, text), decode::chat_row).kind);
  EXPECT_EQ(t.number, 4u);
  EXPECT_EQ(t.sender_label, std::optional<std::string>("Agent"));

  // System rows and agent requests take a card in their own frame.
  const C system = C::arr({C::u(6), C::t("joined"), C::map({}), C::null()});
  const auto s = std::get<row_kind::System>(decoded(row({{12, C::arr({C::u(40), C::u(1)})}}, system), decode::chat_row).kind);
  EXPECT_EQ(s.card, (ChatRowCard{ScreenInstanceNumber{40}}));
  EXPECT_EQ(s.notice, ChatRowNotice{});
  EXPECT_EQ(std::get<row_kind::System>(decoded(row({}, system), decode::chat_row).kind).card, std::nullopt);
  const C request = C::arr({C::u(10), C::arr({}), C::map({{0, C::t("open")}}), C::null()});
  const auto r = std::get<row_kind::AgentRequest>(decoded(row({{12, C::arr({C::u(3), C::u(0)})}}, request), decode::chat_row).kind);
  EXPECT_EQ(r, (row_kind::AgentRequest{ChatRowCard{ScreenInstanceNumber{3}}, std::nullopt}));

  // Refusals, all at the row map's start (byte 0).
  const C caption = C::arr({C::u(0), C::t("today")});
  struct Case {
    C bytes;
    const char* expected;
  };
  const Case cases[] = {
      {row({}, caption, /*with_id=*/false), "a chat row with an id"},
      {C::map({{0, C::t("r")}, {2, C::arr({C::u(0)})}}), "a chat row with a kind"},
      {C::map({{2, C::arr({C::u(0)})}}), "a chat row with an id"},
      {row({{6, C::u(0)}}, caption), "a side on a bubble row only"},
      {row({}, user), "a bubble row with its side"},
      {row({{12, C::arr({C::u(1), C::u(0)})}}, system), "a card in the frame of its row's kind"},
      {row({{12, C::arr({C::u(1), C::u(1)})}}, caption), "a card on a system row or an agent request only"},
      {row({}, C::arr({C::u(10), C::arr({}), C::map({{1, C::t("no state")}}), C::null()})), nullptr},
  };
  for (const auto& c : cases) {
    const auto fault = fault_of(c.bytes, decode::chat_row);
    ASSERT_TRUE(fault);
    const auto& m = std::get<Malformed>(*fault);
    if (c.expected) {
      EXPECT_EQ(m, (Malformed{0, c.expected}));
    } else {
      EXPECT_EQ(m.expected, "a request's answer with a state");
    }
  }
  EXPECT_EQ(fault_of(row({}, C::arr({C::u(13)})), decode::chat_row), std::optional<DrawingWireFault>(Malformed{6, "a case of a chat row's kind"}));
}

TEST(ChatRows, JoinsNeedSunkenFacesOnBothSides) {
  ChatRoomRow r;
  r.joins = 3;
  r.elevation = {ChatRowFace::Elevated, ChatRowFace::Sunken, ChatRowFace::Sunken};
  EXPECT_FALSE(r.joins_above() || r.joins_below());
  r.elevation = {ChatRowFace::Sunken, ChatRowFace::Elevated, ChatRowFace::Sunken};
  EXPECT_FALSE(r.joins_above());
  EXPECT_TRUE(r.joins_below());
}

TEST(ChatCards, PreviewsCallsMiniAppsAndControls) {
  const C loaded_only_key0 = C::map({{0, C::t("https://x")}, {1, C::arr({C::u(0), C::map({{0, C::t("t")}}), C::arr({C::u(0)})})}});
  EXPECT_EQ(fault_of(loaded_only_key0, decode::link_preview),
            std::optional<DrawingWireFault>(Malformed{15, "a link preview with a title"}));
  EXPECT_EQ(decoded(C::map({{0, C::t("https://x")}}), decode::link_preview).state, std::nullopt);

  const C call = C::arr({C::t("Call"), C::null(), C::arr({C::u(1), C::t("3:00")}), C::null(),
                         C::arr({C::u(2), C::arr({C::arr({C::t("hello"), C::u(1), C::t(""), C::u(0), C::u(3)})})}),
                         C::b(true)});
  const auto got = decoded(call, decode::phone_call);
  EXPECT_EQ(got.clock, std::optional<phone_call::Clock>(phone_call::EndedClock{"3:00"}));
  EXPECT_EQ(std::get<phone_call::Transcript>(got.window).lines.at(0).speaker, phone_call::Speaker::Counterpart);
  const C bad_speaker = C::arr({C::t("Call"), C::null(), C::null(), C::null(),
                                C::arr({C::u(2), C::arr({C::arr({C::t("x"), C::u(2), C::t(""), C::u(0), C::u(0)})})}),
                                C::b(false)});
  EXPECT_EQ(std::get<Malformed>(*fault_of(bad_speaker, decode::phone_call)).expected,
            "a case of a phone call line's speaker");

  auto mini = [](C preview) {
    return C::arr({C::map({{0, C::t("u")}, {1, C::t("t")}, {2, C::t("i")}, {3, C::t("c")}, {5, std::move(preview)}})});
  };
  EXPECT_EQ(decoded(mini(C::arr({C::u(2), C::u(77)})), decode::mini_app_cards).at(0).preview,
            mini_app::Preview(mini_app::Kept{ChatMiniAppPictureNumber{77}}));
  EXPECT_EQ(decoded(mini(C::arr({C::u(1)})), decode::mini_app_cards).at(0).preview,
            mini_app::Preview(mini_app::Awaited{}));

  EXPECT_EQ(decoded(C::arr({C::t("Go on"), C::u(1), C::u(2)}), decode::continue_control),
            (ChatRowContinue{"Go on", 1, ChatRowContinueState::Continued}));
  EXPECT_EQ(fault_of(C::arr({C::t("Go on"), C::u(1), C::u(3)}), decode::continue_control),
            std::optional<DrawingWireFault>(Malformed{8, "a case of a continue control's state"}));

  const C reference = C::arr({C::map({{0, C::t("app://p")}, {1, C::arr({C::u(1), C::t("gone")})},
                                      {2, C::arr({C::u(3), C::t("not read")})}})});
  const auto refs = decoded(reference, decode::reference_cards);
  EXPECT_EQ(refs.at(0).form, reference_card::Form(reference_card::Navigation{}));
  EXPECT_EQ(refs.at(0).face, reference_card::Face(reference_card::Unavailable{"gone"}));
}

}  // namespace
}  // namespace tavrin::desktop::drawing_wire
