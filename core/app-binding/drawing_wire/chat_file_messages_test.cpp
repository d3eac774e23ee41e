#include "core/app-binding/drawing_wire/chat_file_messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/app-binding/drawing_wire/wire_test_support.h"

namespace tavrin::drawing_wire {
namespace {

using testing::cbor2_messages;
using testing::fault_of;

// The decoded feature message, as the file's union.
ChatFileMessage decoded(const testing::Bytes& bytes) {
  auto message = decode_message(bytes);
  EXPECT_TRUE(message) << (message ? "" : message.error().display_text());
  if (!message) return PictureReleased{};
  const auto* feature = message->get_if<FeatureMessage>();
  EXPECT_NE(feature, nullptr);
  if (feature == nullptr) return PictureReleased{};
  return std::visit(
      [](const auto& value) -> ChatFileMessage {
        if constexpr (std::is_constructible_v<ChatFileMessage, decltype(value)>) {
          return value;
        } else {
          ADD_FAILURE() << "not a chat file message";
          return PictureReleased{};
        }
      },
      feature->message);
}

TEST(ChatFileMessages, EveryKindReadsItsFields) {
  struct Case {
    std::string body;
    ChatFileMessage expected;
  };
  const ReportTarget screen5{ReportTarget::Owner::screen, 5};
  const std::vector<Case> cases = {
      {"[119, 7]", ChatFileToCore{7, ChatFileStood{}}},
      {"[120, 7]", ChatFileToCore{7, ChatFileEnded{}}},
      {"[121, 7, '/tmp/a b']", ChatFileToCore{7, ChatFileSaveChosen{"/tmp/a b"}}},
      {"[122, 7]", ChatFileToCore{7, ChatFileStream{}}},
      {"[123, 7]", ChatFileToCore{7, ChatFileSharedItem{}}},
      {"[138, 7, 4294967295]", ChatFileToCore{7, ChatPhotoShown{4294967295U}}},
      {"[139, 7, 2, '/p']", ChatFileToCore{7, ChatPhotoSaveChosen{2, "/p"}}},
      {"[145, 7, 1, True]", ChatFileToCore{7, ChatPhotoPicture{false, 1, true}}},
      {"[206, 7, 1, False]", ChatFileToCore{7, ChatPhotoPicture{true, 1, false}}},
      {"[176, 7, 3, 10]", ChatFileToCore{7, ChatFileTextPieces{3, 10}}},
      {"[177, 7, 10, 5, 'needle', False, True]", ChatFileToCore{7, ChatFileTextFind{10, 5, "needle", false, true}}},
      {"[201, 7, 'a', 'b']", ChatFileToCore{7, ChatFileLinkPressed{"a", "b"}}},
      {"[202, 7, 4]", ChatFileToCore{7, ChatViewedPhotoAction{false, 4}}},
      {"[207, 7, 4]", ChatFileToCore{7, ChatViewedPhotoAction{true, 4}}},
      {"[150, [3, 'row', 0]]", ChatPhotoFilmToCore{ChatPhotoFilmToCore::Case::wanted, {3, "row", 0}}},
      {"[151, [3, 'row', 0, True]]", ChatPhotoFilmToCore{ChatPhotoFilmToCore::Case::let_go, {3, "row", 0}}},
      {"[152, [3, 'row', 2]]", ChatPhotoFilmToCore{ChatPhotoFilmToCore::Case::stream, {3, "row", 2}}},
      {"[153, 3]", ChatComposerPastePicture{3}},
      {"[208, 3, 99]", RowPhotoQrToCore{false, 3, 99}},
      {"[209, 3, 99]", RowPhotoQrToCore{true, 3, 99}},
      {"[211, 4, 'row', 1]", ChatRowItemDragged{false, 4, "row", 1}},
      {"[215, 4, 'row', 2]", ChatRowItemDragged{true, 4, "row", 2}},
      {"[212, 7, 3]", ChatViewedPhotoDragged{7, 3}},
      {"[213, 9, False]", ChatPhotoDragEnded{9, false}},
      {"[214, 9]", ChatPhotoDragItem{9}},
      {"[114, [0, 5], []]", ImagesShown{screen5, {}}},
      {"[114, [0, 5], [[7, 'src', 64, 1]]]", ImagesShown{screen5, {{7, "src", 64}}}},
      {"[115, [1, 5], 7, 'src', 3]", PictureOfProp{false, {ReportTarget::Owner::protected_screen, 5}, 7, "src", 3}},
      {"[117, [0, 5], 7, 'src', 3]", PictureOfProp{true, screen5, 7, "src", 3}},
      {"[116, 1]", PictureReleased{1}},
  };
  std::vector<std::string> bodies;
  for (const Case& c : cases) bodies.push_back(c.body);
  const auto bytes = cbor2_messages(bodies);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(decoded(bytes[i]), cases[i].expected) << cases[i].body;
  }
}

TEST(ChatFileMessages, FaultsNameTheirExpectation) {
  struct Case {
    std::string body;
    std::string fault;
  };
  const std::vector<Case> cases = {
      {"[138, 7, 4294967296]", "an unsigned integer of 32 bits"},
      {"[145, 7, 0]", "an array that holds every place of its form"},
      {"[145, 7, 0, 0]", "a boolean"},
      {"[121, 7]", "an array that holds every place of its form"},
      {"[121, 7, b'/p']", "text"},
      {"[201, 7, 'a']", "an array that holds every place of its form"},
      {"[150, [3, 'row']]", "an array that holds every place of its form"},
      {"[150, 3]", "an array"},
      {"[213, 9, 1]", "a boolean"},
      {"[211, 4, 'row', 4294967296]", "an unsigned integer of 32 bits"},
      {"[153]", "an array that holds every place of its form"},
      {"[116, 0]", "a picture's hold, which is never 0"},
      {"[112, 4294967296]", "an unsigned integer of 32 bits"},
      {"[114, [2, 5], []]", "a case of the report's target"},
      {"[114, [0, 5], [[7, 'src']]]", "an array that holds every place of its form"},
      {"[115, [0, 5], 7, 'src']", "an array that holds every place of its form"},
  };
  std::vector<std::string> bodies;
  for (const Case& c : cases) bodies.push_back(c.body);
  const auto bytes = cbor2_messages(bodies);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_NE(fault_of(bytes[i]).find(cases[i].fault), std::string::npos)
        << cases[i].body << " gave " << fault_of(bytes[i]);
  }
}

}  // namespace
}  // namespace tavrin::drawing_wire
