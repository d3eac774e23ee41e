#include "core/app-binding/picture_holds.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tavrin::app_binding {
namespace {

HeldPicture bytes_picture() {
  return HeldPicture{0, std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1, 2})};
}

TEST(PictureHolds, NumbersCountUpAndAReleaseLetsTheHoldGo) {
  PictureHolds holds;
  EXPECT_EQ(holds.release(1), PictureHolds::Release::never_given);
  EXPECT_EQ(holds.hold(bytes_picture()), 1U);
  EXPECT_EQ(holds.hold(bytes_picture()), 2U);
  EXPECT_EQ(holds.held(), 2U);
  EXPECT_EQ(holds.release(1), PictureHolds::Release::released);
  EXPECT_EQ(holds.release(1), PictureHolds::Release::already_released);
  EXPECT_EQ(holds.release(3), PictureHolds::Release::never_given);
  // A released number is never given again.
  EXPECT_EQ(holds.hold(bytes_picture()), 3U);
  EXPECT_EQ(holds.held(), 2U);
}

TEST(PictureHolds, AHeldSharedContentLivesUntilItsRelease) {
  PictureHolds holds;
  auto content = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{7});
  const std::weak_ptr<const std::vector<std::uint8_t>> watch = content;
  const std::uint64_t number = holds.hold(HeldPicture{1, std::move(content)});
  EXPECT_FALSE(watch.expired());
  EXPECT_EQ(holds.release(number), PictureHolds::Release::released);
  EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace tavrin::app_binding
