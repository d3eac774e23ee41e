#include "core/app-binding/drawing_wire/app_messages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/app-binding/drawing_wire/batch.h"

namespace tavrin::drawing_wire {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::string hex(const Bytes& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (const std::uint8_t byte : bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
  }
  return text;
}

// Batches that another CBOR encoder (npm cbor2) wrote for the desktop's
// reader tests, by name.
std::map<std::string, std::string> goldens() {
  std::map<std::string, std::string> found;
  const char* root = std::getenv("TAVRIN_SOURCE_DIR");
  if (root == nullptr) return found;
  std::ifstream file(std::string(root) + "/desktop/DrawingWire/testdata/golden_batches.txt");
  std::string name;
  std::string bytes;
  while (file >> name >> bytes) found[name] = bytes;
  return found;
}

std::string batch_of(ToDrawing::Case message) { return hex(encode_batch(Batch{std::nullopt, {ToDrawing(std::move(message))}})); }

TEST(AppMessages, AgreeWithAnotherEncoder) {
  const auto golden = goldens();
  ASSERT_FALSE(golden.empty());
  const std::map<std::string, ToDrawing::Case> written = {
      {"alert_confirmation", Confirmation{11, 7, {"Title", "Message", "OK", "Cancel"}}},
      {"alert_notice", Notice{7, {"Title", "Close", std::string("Message")}}},
      {"app_lock_lifted", AppLockCoverChanged{}},
      // Core state 4 travels as wire number 5.
      {"app_lock_standing", AppLockCoverChanged{4}},
      {"vesk_figure_changed", VeskFigureChanged{4}},
      {"vesk_compositor_behind", VeskCompositorBehind{}},
      {"capture_window_visibility", CaptureWindowVisibility{7, false}},
      {"app_icon_none", AppIcon{}},
      {"app_icon_asset", AppIcon{IconNamed{"icon-large", 256}}},
      {"app_icon_pixels", AppIcon{IconPixels{1, {1, 2, 3, 4}}}},
  };
  for (const auto& [name, message] : written) {
    ASSERT_TRUE(golden.count(name)) << name;
    EXPECT_EQ(batch_of(message), golden.at(name)) << name;
  }
}

TEST(AppMessages, OptionalPlacesAreLeftOut) {
  // The batch head: [3, 1, [null, [message]]].
  const std::string head = "83030182F681";
  EXPECT_EQ(batch_of(CaptureMounted{7, {}}), head + "831832" "07" "A0");
  EXPECT_EQ(batch_of(CaptureMounted{7, {{"a"}, {}, 300}}), head + "831832" "07" "A2" "00816161" "0219012C");
  EXPECT_EQ(batch_of(Notice{7, {"T", "C", std::nullopt}}), head + "8310" "07" "A2" "006154" "016143");
  std::vector<std::string> permutation;
  for (std::uint8_t state = 0; state < 6; ++state) permutation.push_back(std::to_string(cover_wire_number(state)));
  EXPECT_EQ(permutation, (std::vector<std::string>{"0", "1", "3", "2", "5", "4"}));
  EXPECT_EQ(batch_of(AppLockCoverChanged{2}), head + "82181A" "820103");
}

TEST(AppAnswers, LinkOutcomesAndWindowPlaces) {
  const std::map<std::string, std::string> golden = goldens();
  ASSERT_TRUE(golden.count("link_outcome"));
  auto answer = [](ToCoreAnswer a) { return hex(encode_batch(Batch{std::move(a), {}})); };
  using Link = LinkOutcomeAnswer;
  EXPECT_EQ(answer(ToCoreAnswer(13, Link{Link::Case::other_channel, 1})), golden.at("link_outcome"));
  struct Case {
    Link link;
    std::string value;
  };
  for (const Case& c : std::vector<Case>{{{Link::Case::web_sign_in, 0}, "8100"},
                                         {{Link::Case::unread, 0}, "82018100"},
                                         {{Link::Case::other_channel, 2}, "8201820102"},
                                         {{Link::Case::held, 0}, "82018102"},
                                         {{Link::Case::opened, 0}, "82018103"}}) {
    EXPECT_EQ(answer(ToCoreAnswer(13, c.link)), "83030182820D" + c.value + "80");
  }
  EXPECT_EQ(answer(ToCoreAnswer(25, WindowPlaceAnswer{})), "8303018282181" "9F680");
  const WindowPlaceAnswer kept{WindowPlaceAnswer::Place{{-8, 0, 1, 2}, true}};
  EXPECT_EQ(answer(ToCoreAnswer(25, kept)),
            "83030182821819" "82" "84" "FBC020000000000000" "FB0000000000000000" "FB3FF0000000000000"
            "FB4000000000000000" "F5" "80");
}

}  // namespace
}  // namespace tavrin::drawing_wire
