#include "core/interpreter/src/readers/slider.h"
#include "core/interpreter/src/readers/presentation_colors.h"

#include <gtest/gtest.h>

#include <limits>

namespace tavrin::interpreter::definitions {
namespace {

TEST(Slider, ReadingTheModel) {
  EXPECT_EQ(read_slider_props({}), (SliderModel{SliderRange{0, 100, 0}}));
  EXPECT_EQ(read_slider_props({{"min", 5.0}, {"max", std::monostate{}}, {"knob_diameter", 20.0}}),
            (SliderModel{SliderRange{5, 100, 20}}));
  EXPECT_EQ(read_slider_props({{"knob_width", 30.0}, {"knob_height", 10.0}, {"knob_diameter", 20.0}}),
            (SliderModel{SliderRange{0, 100, 30}}));
  EXPECT_EQ(read_slider_props({{"knob_width", 30.0}, {"knob_diameter", 20.0}}), (SliderModel{SliderRange{0, 100, 20}}));
  EXPECT_EQ(read_slider_props({{"stops", std::vector<double>{}}, {"leading_inset", 4.0}}),
            (SliderModel{SliderStops{{}, 4, 0}}));
  EXPECT_EQ(read_slider_props({{"stops", 3.0}, {"min", 1.0}}), (SliderModel{SliderRange{1, 100, 0}}));
}

TEST(Slider, InitialValues) {
  const SliderModel stops{SliderStops{{0, 10, 20}, 0, 0}};
  EXPECT_EQ(stops.initial_value({{"value", 14.0}}), 10);
  EXPECT_EQ(stops.initial_value({{"value", 15.0}}), 10);
  EXPECT_EQ(stops.initial_value({}), 0);
  EXPECT_EQ((SliderModel{SliderStops{}}.initial_value({})), std::nullopt);
  EXPECT_EQ((SliderModel{SliderRange{3, 9, 0}}.initial_value({})), 3);
  EXPECT_EQ((SliderModel{SliderRange{3, 9, 0}}.initial_value({{"value", 7.5}})), 7.5);
}

TEST(Slider, Steps) {
  const SliderModel range{SliderRange{0, 100, 0}};
  EXPECT_EQ(range.step(99.6, false), 100);
  EXPECT_EQ(range.step(100, false), std::nullopt);
  EXPECT_EQ(range.step(0.4, true), 0);
  EXPECT_EQ(range.step(0, true), std::nullopt);
  EXPECT_EQ((SliderModel{SliderRange{100, 0, 0}}.step(50, true)), 49);
  EXPECT_EQ((SliderModel{SliderRange{0, std::numeric_limits<double>::infinity(), 0}}.step(5, false)), std::nullopt);

  const SliderModel stops{SliderStops{{0, 0, 5}, 0, 0}};
  EXPECT_EQ(stops.step(0, false), 5);
  EXPECT_EQ(stops.step(5, true), 0);
  EXPECT_EQ(stops.step(3, false), std::nullopt);
  EXPECT_EQ(stops.step(0, true), std::nullopt);
  EXPECT_EQ(stops.step(5, false), std::nullopt);
}

TEST(Slider, ValueUnderThePointer) {
  const SliderModel range{SliderRange{0, 100, 20}};
  EXPECT_EQ(range.value_at(-50, 10), 0);
  EXPECT_EQ(range.value_at(15, 10), 100);
  EXPECT_EQ((SliderModel{SliderRange{0, 100, 0}}.value_at(50, 200)), 25);
  EXPECT_EQ(range.value_at(std::numeric_limits<double>::quiet_NaN(), 10), std::nullopt);

  const SliderModel one{SliderStops{{7}, 10, 10}};
  EXPECT_EQ(one.value_at(100, 40), 7);
  EXPECT_EQ(one.value_at(100, 15), std::nullopt);
  const SliderModel three{SliderStops{{1, 2, 3}, 10, 10}};
  EXPECT_EQ(three.value_at(10, 120), 1);
  EXPECT_EQ(three.value_at(64, 120), 2);
  EXPECT_EQ(three.value_at(500, 120), 3);
  EXPECT_EQ((SliderModel{SliderStops{}}.value_at(5, 100)), std::nullopt);
}

struct ColorTokens {
  std::map<std::string, std::string, std::less<>> colors;
  const std::string* find(std::string_view name) const {
    auto found = colors.find(name);
    return found == colors.end() ? nullptr : &found->second;
  }
};

TEST(PresentationColors, EightTokensInOrder) {
  ColorTokens tokens;
  for (std::string_view name : kPresentationColorNames) tokens.colors.emplace(name, "#" + std::string(name));
  auto colors = read_presentation_colors<std::string>(tokens);
  ASSERT_TRUE(colors);
  EXPECT_EQ((*colors)[0], "#surfaceCard");
  EXPECT_EQ((*colors)[7], "#overlayScrimSoft");
  tokens.colors.erase("accentLink");
  tokens.colors.erase("surfaceSheet");
  EXPECT_EQ(read_presentation_colors<std::string>(tokens).error(),
            "tokens.color: accentLink is missing: the window's presentations require it");
}

}  // namespace
}  // namespace tavrin::interpreter::definitions
