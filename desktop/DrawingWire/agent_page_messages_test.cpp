#include "desktop/DrawingWire/agent_page_messages.h"

#include <gtest/gtest.h>

#include "desktop/WireBytes/testing/hex.h"

namespace tavrin::desktop::drawing_wire {
namespace {

using testing::to_hex;

TEST(AgentPageMessages, PictureStandsAndPlaces) {
  ToCoreWriter writer;
  AgentPageMessages page(writer);
  EXPECT_EQ(to_hex(page.pictures_let_go(AgentPagePicturesNumber{1}).bytes), "83 03 00 82 18 B3 01");
  EXPECT_EQ(to_hex(page.picture_wanted(AgentPagePicturesNumber{2}, {4, std::nullopt}).bytes),
            "83 03 00 83 18 B4 02 A1 00 04");
  EXPECT_EQ(to_hex(page.picture_wanted(AgentPagePicturesNumber{2}, {4, 7}).bytes),
            "83 03 00 83 18 B4 02 A2 00 04 01 07");
  auto asked = page.picture(AgentPagePicturesNumber{2}, {0, 0});
  EXPECT_EQ(asked.answer.kind, 181u);
  EXPECT_EQ(to_hex(asked.bytes), "83 03 00 83 18 B5 02 A2 00 00 01 00");
  EXPECT_EQ(to_hex(page.picture_unreadable(AgentPagePicturesNumber{2}, {70000, std::nullopt}).bytes),
            "83 03 00 83 18 B6 02 A1 00 1A 00 01 11 70");
}

TEST(AgentPageMessages, ControlPressesWriteTheirPart) {
  ToCoreWriter writer;
  AgentPageMessages page(writer);
  const struct {
    PageControlPart part;
    const char* tail;
  } cases[] = {
      {{PageControlPartCase::Toggle, 0, 0}, "81 00"},
      {{PageControlPartCase::StepDown, 9, 9}, "81 01"},  // members of other cases are not written
      {{PageControlPartCase::StepUp, 0, 0}, "81 02"},
      {{PageControlPartCase::Option, 24, 0}, "82 03 18 18"},
      {*PageControlPart::star_behind(2), "82 04 03"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_hex(page.control_press(AgentPagePicturesNumber{5}, "it", c.part).bytes),
              std::string("83 03 00 84 18 BF 05 62 69 74 ") + c.tail);
  }
  EXPECT_EQ(PageControlPart::star_behind(0)->step, 1);
  EXPECT_EQ(PageControlPart::star_behind(254)->step, 255);
  EXPECT_FALSE(PageControlPart::star_behind(255));
}

WrittenJson nested(int depth) {
  WrittenJson value = WrittenJson::null();
  for (int i = 0; i < depth; ++i) value = WrittenJson::list({std::move(value)});
  return value;
}

TEST(AgentPageMessages, PicturesStandOnlyForDataWithinTheNestingLimit) {
  ToCoreWriter writer;
  AgentPageMessages page(writer);
  auto stood = page.try_pictures_stood(AgentPagePicturesNumber{3}, WrittenJson::list({}), std::string("p"));
  ASSERT_TRUE(stood);
  EXPECT_EQ(to_hex(stood->bytes), "83 03 00 84 18 B2 03 80 61 70");
  ASSERT_TRUE(page.try_pictures_stood(AgentPagePicturesNumber{3}, nested(126), std::nullopt));
  const auto before = to_hex(page.pictures_let_go(AgentPagePicturesNumber{9}).bytes);
  EXPECT_FALSE(page.try_pictures_stood(AgentPagePicturesNumber{3}, nested(127), std::nullopt));
  EXPECT_EQ(to_hex(writer.buffer().written()), before);
}

}  // namespace
}  // namespace tavrin::desktop::drawing_wire
