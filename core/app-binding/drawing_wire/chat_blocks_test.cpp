#include "core/app-binding/drawing_wire/chat_blocks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/app-binding/drawing_wire/batch.h"
#include "core/app-binding/drawing_wire/wire_test_support.h"

namespace tavrin::drawing_wire {
namespace {

using Bytes = std::vector<std::uint8_t>;

ChatInlineText plain(std::string text) { return ChatInlineText{std::move(text), {}, {}}; }

Bytes block_bytes(const ChatBlock& block) {
  render::wire::cbor::Output out;
  encode_chat_block(block, out);
  return out;
}

TEST(ChatBlocks, EveryBlockTravelsInItsForm) {
  const ChatInlineText styled{"bold link", {{0, 4, {1, 2}, std::nullopt}, {5, 9, {}, "https://a"}}, {{5, 9}}};
  const ChatAppReference reference{"app://r", 3, true, 2};
  const std::vector<std::pair<ChatBlock, std::string>> cases = {
      {{ChatBlock::Paragraph{plain("hi")}}, "[0, {0: 'hi'}]"},
      {{ChatBlock::Paragraph{styled}},
       "[0, {0: 'bold link', 1: [{0: 0, 1: 4, 2: [1, 2]}, {0: 5, 1: 9, 3: 'https://a'}], 2: [[5, 9]]}]"},
      {{ChatBlock::Heading{6, plain("T"), std::nullopt}}, "[1, 6, {0: 'T'}, None]"},
      {{ChatBlock::Heading{2, plain("T"), "t"}}, "[1, 2, {0: 'T'}, 't']"},
      {{ChatBlock::List{{{0, 1U, std::nullopt, plain("a")}, {1, std::nullopt, false, plain("b")}}}},
       "[2, [{0: 0, 1: 1, 3: {0: 'a'}}, {0: 1, 2: False, 3: {0: 'b'}}]]"},
      {{ChatBlock::Line{plain("l")}}, "[3, {0: 'l'}]"},
      {{ChatBlock::TextBlock{"code", std::nullopt}}, "[4, 'code', None]"},
      {{ChatBlock::Empty{false}}, "[5]"},
      {{ChatBlock::Empty{true}}, "[14]"},
      {{ChatBlock::Table{{plain("h")}, {}, {0}}}, "[6, [{0: 'h'}], [], [0]]"},
      {{ChatBlock::Table{{plain("h")}, {{plain("c")}}, {}}}, "[6, [{0: 'h'}], [[{0: 'c'}]], []]"},
      {{ChatBlock::Image{plain("d")}}, "[7, {0: 'd'}, '']"},
      {{ChatBlock::Buttons{false, {ChatButton{std::nullopt, "Go", true, 4, 1, "busy"}}}},
       "[8, [{1: 'Go', 2: [0, '', True, None], 3: 4, 4: [1, 'busy']}]]"},
      {{ChatBlock::Buttons{true, {ChatButton{"t", "Open", reference, 0, 3, ""}}}},
       "[9, [{0: 't', 1: 'Open', 2: [1, {0: 'app://r', 1: 3, 2: True, 3: 2}], 3: 0, 4: [3]}]]"},
      {{ChatBlock::Gallery{{plain("a")}, plain("cap")}}, "[10, [[{0: 'a'}, '']], {0: 'cap'}]"},
      {{ChatBlock::AppReference{{"app://r", 0, false, 0}, "x"}}, "[11, {0: 'app://r', 1: 0, 3: 0}, 'x']"},
      {{ChatBlockGroup{{ChatBlock{ChatBlock::Empty{false}},
                        ChatBlock{ChatBlockGroup{{ChatBlock{ChatBlock::Line{plain("n")}}}, {7}}}},
                       {1, 2}}},
       "[12, [[5], [12, [[3, {0: 'n'}]], [7]]], [1, 2]]"},
  };
  std::vector<Bytes> values;
  std::string expected;
  for (const auto& [block, repr] : cases) {
    values.push_back(block_bytes(block));
    expected += repr + "\n";
  }
  EXPECT_EQ(testing::cbor2_reprs(values), expected);
}

TEST(ChatBlocks, DocumentsAreOneCanonicalValue) {
  EXPECT_EQ(encode_chat_document(std::vector<ChatBlock>{}), (Bytes{0x82, 0x00, 0x80}));
  EXPECT_EQ(encode_chat_document(std::string("abc")), (Bytes{0x82, 0x01, 0x63, 0x61, 0x62, 0x63}));
  EXPECT_EQ(encode_chat_document(std::vector<ChatBlock>{ChatBlock{ChatBlock::Empty{true}}}),
            (Bytes{0x82, 0x00, 0x81, 0x81, 0x0E}));
}

Bytes message_bytes(ChatFileDrawing message) {
  render::wire::cbor::Output out;
  ToDrawing(std::move(message)).encode(out);
  return out;
}

TEST(ChatFileDrawing, EveryKindTravelsInItsForm) {
  const ChatFileOrigin whole{1, 2, std::nullopt};
  const ChatFileOrigin node{1, 2, 3};
  const auto sheet = [](ChatFileSheetBody body) { return ChatFileSheet{"T", "Close", "Save", "a.txt", std::move(body)}; };
  const std::vector<std::pair<ChatFileDrawing, std::string>> cases = {
      {{ChatFileSheetShown{7, whole, sheet({ChatFileSheetBody::Video{std::nullopt, "a", "b", "c"}})}},
       "[22, 7, [1, 2, None], {0: 'T', 1: 'Close', 2: 'Save', 3: 'a.txt', 4: [0, None, 'a', 'b', 'c']}]"},
      {{ChatFileSheetShown{7, node, sheet({ChatFileSheetBody::Markdown{std::string("abc")}})}},
       "[22, 7, [1, 2, 3], {0: 'T', 1: 'Close', 2: 'Save', 3: 'a.txt', 4: [1, b'\\x82\\x01cabc']}]"},
      {{ChatFileSheetShown{7, node, sheet({ChatFileSheetBody::Picture{6, {2, 1}, {1, 2, 3, 4, 5, 6, 7, 8}, "p"}})}},
       "[22, 7, [1, 2, 3], {0: 'T', 1: 'Close', 2: 'Save', 3: 'a.txt', "
       "4: [2, 6, [2, 1], b'\\x01\\x02\\x03\\x04\\x05\\x06\\x07\\x08', 'p']}]"},
      {{ChatFileSheetShown{7, node, sheet({ChatFileSheetBody::Text{U""}})}},
       "[22, 7, [1, 2, 3], {0: 'T', 1: 'Close', 2: 'Save', 3: 'a.txt', 4: [3, []]}]"},
      {{ChatFileSheetShown{7, node, sheet({ChatFileSheetBody::Text{U"a\U0001F600"}})}},
       "[22, 7, [1, 2, 3], {0: 'T', 1: 'Close', 2: 'Save', 3: 'a.txt', 4: [3, [97, 128512]]}]"},
      {{ChatFileSheetShown{7, node, sheet({ChatFileSheetBody::Unshown{"gone"}})}},
       "[22, 7, [1, 2, 3], {0: 'T', 1: 'Close', 2: 'Save', 3: 'a.txt', 4: [4, 'gone']}]"},
      {{ChatFileSheetShown{7, node, sheet({ChatFileSheetBody::Photos{0, {}, "x", "y"}})}},
       "[22, 7, [1, 2, 3], {0: 'T', 1: 'Close', 2: 'Save', 3: 'a.txt', 4: [5, 0, [], 'x', 'y']}]"},
      {{ChatFileSheetShown{7, node, sheet({ChatFileSheetBody::Photos{1, {{true, "s", "n"}}, "x", "y"}})}},
       "[22, 7, [1, 2, 3], {0: 'T', 1: 'Close', 2: 'Save', 3: 'a.txt', 4: [5, 1, [[True, 's', 'n']], 'x', 'y']}]"},
      {{ChatFileHandOff{false, 7, whole, "a.txt"}}, "[23, 7, [1, 2, None], 'a.txt']"},
      {{ChatFileHandOff{true, 7, whole, "a.txt"}}, "[24, 7, [1, 2, None], 'a.txt']"},
      {{ChatPhotoOriginal{7, 3, true, false}}, "[29, 7, 3, True, False]"},
      {{ChatViewedPhotoQrLinked{7, 3, {{"l1", "l2"}, "go"}}}, "[77, 7, 3, [['l1', 'l2'], 'go']]"},
      {{ChatPhotoDragStaged{9, true}}, "[79, 9, True]"},
  };
  std::vector<Bytes> values;
  std::string expected;
  for (const auto& [message, repr] : cases) {
    const Bytes bytes = message_bytes(message);
    EXPECT_EQ(ToDrawing(message).kind(), bytes[1] < 24 ? bytes[1] : bytes[2]) << repr;
    values.push_back(bytes);
    expected += repr + "\n";
  }
  EXPECT_EQ(testing::cbor2_reprs(values), expected);
}

}  // namespace
}  // namespace tavrin::drawing_wire
