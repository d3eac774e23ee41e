// The one text composer: the project's fonts stand in for the program's
// typefaces, line heights are exact, and measuring never depends on the
// surface a text is later drawn on.

#include "platform/text/text_composer.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <string>

namespace tavrin::platform::text {
namespace {

TEST(TextComposer, ProjectFonts_MapTheProgramsTypefaces) {
  auto& c = TextComposer::shared();
  struct Case {
    const char* family;
    const char* sample;
    const char* want;
  } cases[] = {
      {"Noto Sans KR", "A", "Noto Sans CJK KR"},
      {"Noto Sans KR", "한", "Noto Sans CJK KR"},
      {"Cascadia Mono, Consolas", "A", "DejaVu Sans Mono"},
      {"Consolas", "0", "DejaVu Sans Mono"},
      {"Segoe UI", "A", "Noto Sans"},
      {"Segoe Fluent Icons, Segoe MDL2 Assets", "\uE711", "Platform Symbols"},
      {"Segoe MDL2 Assets", "\uEA8C", "Platform Symbols"},
  };
  for (const Case& k : cases) EXPECT_EQ(c.resolved_family(k.family, k.sample), k.want) << k.family;
}

TEST(TextComposer, SymbolCodePoints_DrawFromOurSymbolFont) {
  auto& c = TextComposer::shared();
  TextFormat f;
  f.family = "Segoe Fluent Icons, Segoe MDL2 Assets";
  f.size = 32;
  for (const char* glyph : {"\uE711", "\uE73E", "\uE76C", "\uEA8C"}) {
    TextLayout l = c.compose(glyph, f, 0);
    EXPECT_NEAR(l.size().x, 32.0, 0.01) << glyph;  // one em advance
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 48, 48);
    cairo_t* cr = cairo_create(s);
    l.draw(cr, 0, 0, {255, 0, 0, 0});
    cairo_destroy(cr);
    cairo_surface_flush(s);
    int inked = 0;
    for (int y = 0; y < 48; ++y) {
      const auto* row = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s));
      for (int x = 0; x < 48; ++x) inked += (row[x] >> 24) > 128;
    }
    EXPECT_GT(inked, 40) << glyph;
    cairo_surface_destroy(s);
  }
}

TEST(TextComposer, LineHeightIsExact_AndLinesAreLimitedWithAnEllipsis) {
  auto& c = TextComposer::shared();
  TextFormat f;
  f.size = 15;
  f.line_height = 18;
  const std::string text = "The quick brown fox jumps over the lazy dog 가나다라 마바사 아자차카 타파하";
  TextLayout wrapped = c.compose(text, f, 120);
  ASSERT_GE(wrapped.line_count(), 4);
  EXPECT_DOUBLE_EQ(wrapped.size().y, 18.0 * wrapped.line_count());
  f.max_lines = 2;
  f.trim = true;
  TextLayout cut = c.compose(text, f, 120);
  EXPECT_EQ(cut.line_count(), 2);
  EXPECT_TRUE(cut.is_ellipsized());
  EXPECT_DOUBLE_EQ(cut.size().y, 36.0);
  EXPECT_LE(cut.size().x, 120.0);
}

TEST(TextComposer, SpacingDigitsAndBadBytes) {
  auto& c = TextComposer::shared();
  TextFormat f;
  f.size = 20;
  const double plain = c.compose("abcd", f, 0).size().x;
  f.character_spacing = 100;  // a tenth of an em between each two of 4 letters
  EXPECT_NEAR(c.compose("abcd", f, 0).size().x - plain, 3 * 2.0, 0.01);
  f.character_spacing = 0;
  f.tabular_digits = true;
  EXPECT_NEAR(c.compose("1111", f, 0).size().x, c.compose("8888", f, 0).size().x, 1e-6);
  // Invalid UTF-8 is drawn with replacement marks, never refused.
  TextLayout bad = c.compose(std::string("a\xff\xfe b"), f, 0);
  EXPECT_GT(bad.size().x, 0);
  // Character rectangles advance left to right.
  TextLayout l = c.compose("abc", TextFormat{}, 0);
  EXPECT_LT(l.character_rect(0).x, l.character_rect(1).x);
  EXPECT_EQ(l.index_at(l.character_rect(2).x + 1, 1), 2u);
}

TEST(TextComposer, DrawingAtAnyScale_KeepsTheMeasuredWidth) {
  auto& c = TextComposer::shared();
  TextFormat f;
  f.size = 15;
  f.family = "Noto Sans KR";
  const std::string line = "Measure equals paint: 측정과 그리기는 같다 0123456789";
  const double width = c.compose(line, f, 0).size().x;
  for (double scale : {1.0, 1.25, 1.5, 2.0}) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(600 * scale), int(40 * scale));
    cairo_surface_set_device_scale(s, scale, scale);
    cairo_t* cr = cairo_create(s);
    TextLayout l = c.compose(line, f, 0);
    l.draw(cr, 0, 0, {255, 0, 0, 0});
    EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS);
    EXPECT_DOUBLE_EQ(l.size().x, width) << scale;
    // The ink ends where the measured width says, within a pixel.
    cairo_surface_flush(s);
    int last = 0;
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    for (int y = 0; y < h; ++y) {
      const auto* row = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s));
      for (int x = 0; x < w; ++x) {
        if (row[x] >> 24) last = std::max(last, x);
      }
    }
    EXPECT_NEAR(last / scale, width, 3.0) << scale;
    cairo_destroy(cr);
    cairo_surface_destroy(s);
  }
}

TEST(Utf16Offsets, MapUnitsToBytesAndBack) {
  // "a", "가" (3 bytes, 1 unit), "😀" (4 bytes, a surrogate pair), "é" (2 bytes).
  const std::string text = "ab\xEA\xB0\x80\xF0\x9F\x98\x80\xC3\xA9z";
  const Utf16Offsets o(text);
  EXPECT_EQ(o.units(), 7u);
  EXPECT_EQ(o.bytes(), text.size());
  EXPECT_EQ(o.runs(), 5u);  // "ab", "가", "😀", "é", "z"
  struct Case {
    std::size_t unit, byte;
  };
  for (const Case c : {Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{3, 5}, Case{5, 9}, Case{6, 11}, Case{7, 12}}) {
    EXPECT_EQ(o.byte_of(c.unit), c.byte) << c.unit;
    EXPECT_EQ(o.unit_of(c.byte), c.unit) << c.byte;
  }
  // Inside a character: the start of that character.
  EXPECT_EQ(o.byte_of(4), 5u);   // the second half of the pair
  EXPECT_EQ(o.unit_of(3), 2u);   // inside "가"
  EXPECT_EQ(o.unit_of(7), 3u);   // inside "😀"
  // Past the end: the end.
  EXPECT_EQ(o.byte_of(99), text.size());
  EXPECT_EQ(o.unit_of(99), 7u);
  // Long runs of one width cost one entry.
  EXPECT_EQ(Utf16Offsets(std::string(1000, 'x') + "\xEA\xB0\x80\xEA\xB0\x80").runs(), 2u);
  EXPECT_EQ(Utf16Offsets("").byte_of(0), 0u);
  // Invalid bytes are replacement marks, counted as the composer draws them.
  const std::string fixed = valid_utf8("a\xFF" "b");
  EXPECT_EQ(fixed, "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(Utf16Offsets(fixed).byte_of(2), 4u);
}

}  // namespace
}  // namespace tavrin::platform::text
