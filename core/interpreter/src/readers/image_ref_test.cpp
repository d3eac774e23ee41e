#include "core/interpreter/src/readers/image_ref.h"

#include <gtest/gtest.h>

namespace tavrin::interpreter {
namespace {

TEST(ImageRef, Resolving) {
  const auto context = AssetContext::snapshot({{"logo", ImageEntry{"ab12", "png"}}}, "a", "b", std::nullopt);
  const auto with_base = AssetContext::snapshot({}, "a", "b", ApiUrl{ApiUrl::Kind::Url, "https://cdn.example/"});

  EXPECT_EQ(ImageRef::resolve(context, ""), ImageRef{ImageRef::None{}});
  EXPECT_EQ(ImageRef::resolve(context, "UI_IMAGE/logo"), ImageRef{ImageRef::Plain{"UI_IMAGE/logo"}});
  EXPECT_EQ(ImageRef::resolve(context, "ui_image"), ImageRef{ImageRef::Plain{"ui_image"}});
  EXPECT_EQ(ImageRef::resolve(context, "ui_image/"), (ImageRef{ImageRef::Table{"", std::nullopt, ApiUrl{}}}));
  EXPECT_EQ(ImageRef::resolve(context, "ui_image/logo"),
            (ImageRef{ImageRef::Table{"logo", ImageEntry{"ab12", "png"}, ApiUrl{}}}));
  EXPECT_EQ(ImageRef::resolve(with_base, "ui_image/logo"),
            (ImageRef{ImageRef::Table{"logo", std::nullopt, ApiUrl{ApiUrl::Kind::Url, "https://cdn.example/"}}}));
  EXPECT_EQ(ImageRef::resolve(nullptr, "ui_image/logo"),
            (ImageRef{ImageRef::Table{"logo", std::nullopt, ApiUrl{ApiUrl::Kind::Path, "/api/ui-assets"}}}));
}

}  // namespace
}  // namespace tavrin::interpreter
