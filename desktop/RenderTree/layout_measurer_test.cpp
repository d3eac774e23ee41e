// The window's measurer over the one text composer: a second Pango driver
// agrees with its widths and line counts, painting what was measured keeps
// inside the measured frame at every display scale, and controls and
// pictures have their fixed sizes.

#include "desktop/RenderTree/layout_measurer.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "desktop/RenderTree/style_frames.h"
#include "desktop/RenderTree/text_face.h"
#include "platform/text/word_joiners.h"
#include "tests/support/test_paths.h"

namespace tavrin::desktop::render_tree {
namespace {

struct TextCase {
  const char* text;
  double size, line_height;
  std::optional<double> limit;
};

const TextCase kTexts[] = {
    {"Sign in to continue", 15, 18, std::nullopt},
    {"The quick brown fox jumps over the lazy dog", 15, 18, 120},
    {"가나다라마바사 아자차카타파하 거너더러머버서", 17, 22, 150},
    {"Mixed 한국어 text with 숫자 0123456789 and more words", 13, 16, 90},
    {"Averyveryverylongwordthatcannotbreakanywhere", 15, 18, 100},
    {"", 15, 18, 100},
};

std::shared_ptr<MirrorNode> text_node(const TextCase& c) {
  auto node = std::make_shared<MirrorNode>();
  auto style = std::make_shared<render_wire::RenderStyle>();
  style->font_size = c.size;
  style->line_height = c.line_height;
  node->style = style;
  auto props = std::make_shared<TextProps>();
  props->atom = AtomName::Text;
  props->content = c.text;
  node->props = std::shared_ptr<const AtomProps>(props);
  return node;
}

TextMeasurement measured(LayoutMeasurer& m, const TextCase& c) {
  auto node = text_node(c);
  auto props = std::dynamic_pointer_cast<const TextProps>(*node->props);
  return m.measure_text({node, props, c.size, c.limit});
}

TEST(LayoutMeasurer, ASecondPangoDriverAgrees) {
  LayoutMeasurer m;
  std::ostringstream cases;
  for (const TextCase& c : kTexts) {
    platform::text::WordJoiners line;
    cases << "Noto Sans KR\t" << c.size << "\t" << c.line_height << "\t" << c.limit.value_or(0) << "\t"
          << line.join(c.text) << "\n";
  }
  const std::string script = test_support::source_path("desktop/RenderTree/testdata/pango_measure.py");
  const std::string fonts = test_support::source_path("platform/text/fonts.conf");
  const std::string input = testing::TempDir() + "pango_cases.txt";
  {
    std::FILE* f = std::fopen(input.c_str(), "w");
    ASSERT_TRUE(f);
    std::fputs(cases.str().c_str(), f);
    std::fclose(f);
  }
  std::FILE* out = ::popen(("FONTCONFIG_FILE='" + fonts + "' /usr/bin/python3 '" + script + "' < '" + input + "'").c_str(), "r");
  ASSERT_TRUE(out);
  for (const TextCase& c : kTexts) {
    double width = -1;
    int lines = -1;
    ASSERT_EQ(std::fscanf(out, "%lf %d", &width, &lines), 2) << c.text;
    const TextMeasurement ours = measured(m, c);
    EXPECT_NEAR(ours.width, width, 0.01) << c.text;
    EXPECT_EQ(ours.line_count, std::max(1, lines)) << c.text;
  }
  EXPECT_EQ(::pclose(out), 0);
}

TEST(LayoutMeasurer, PaintingWhatWasMeasuredStaysInItsFrameAtEveryScale) {
  LayoutMeasurer m;
  for (const TextCase& c : kTexts) {
    const TextMeasurement at = measured(m, c);
    auto node = text_node(c);
    const auto& props = dynamic_cast<const TextProps&>(**node->props);
    const double width = std::ceil(at.width), height = at.line_count * c.line_height;
    for (double scale : {1.0, 1.25, 1.5, 2.0}) {
      const platform::text::TextLayout painted = text_face::compose(*node->style, props, c.size, c.limit);
      EXPECT_EQ(std::max(1, painted.line_count()), at.line_count) << c.text << " @" << scale;
      const int pw = static_cast<int>(std::ceil((width + 20) * scale)), ph = static_cast<int>(std::ceil((height + 20) * scale));
      cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
      cairo_surface_set_device_scale(s, scale, scale);
      cairo_t* cr = cairo_create(s);
      painted.draw(cr, 10, 10, {255, 0, 0, 0});
      EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS);
      cairo_surface_flush(s);
      // Ink lies within the measured frame, give or take a pixel of
      // antialiasing at its edges.
      const double slack = 1.0;
      for (int y = 0; y < ph; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s));
        for (int x = 0; x < pw; ++x) {
          if ((row[x] >> 24) < 64) continue;
          const double ux = x / scale - 10, uy = y / scale - 10;
          EXPECT_TRUE(ux >= -slack && ux <= width + slack && uy >= -slack && uy <= height + slack)
              << c.text << " @" << scale << " ink at " << ux << "," << uy;
          if (HasFailure()) break;
        }
        if (HasFailure()) break;
      }
      cairo_destroy(cr);
      cairo_surface_destroy(s);
    }
  }
}

TEST(LayoutMeasurer, ControlsHaveTheirFixedSizes) {
  LayoutMeasurer m;
  auto control = [](std::shared_ptr<AtomProps> props, std::optional<double> font_size = std::nullopt) {
    auto node = std::make_shared<MirrorNode>();
    auto style = std::make_shared<render_wire::RenderStyle>();
    style->font_size = font_size;
    node->style = style;
    node->props = std::shared_ptr<const AtomProps>(std::move(props));
    return node;
  };
  auto large = std::make_shared<ProgressSpinnerProps>();
  large->size = ProgressSpinnerProps::SizeValue::Large;
  struct Case {
    std::shared_ptr<MirrorNode> node;
    LayoutSize size;
  } cases[] = {
      {control(std::make_shared<ToggleProps>()), {40, 20}},
      {control(std::make_shared<ProgressSpinnerProps>()), {16, 16}},
      {control(large), {32, 32}},
      {control(std::make_shared<PasteButtonProps>()), {17, 17}},
      {control(std::make_shared<PasteButtonProps>(), 24), {24, 24}},
      {control(std::make_shared<SliderProps>()), {0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(m.measure_control(*c.node, ProposedSize{}), c.size);

  auto input = std::make_shared<TextInputProps>();
  input->placeholder = "Email address";
  auto field = control(input, 15);
  const LayoutSize offered = m.measure_control(*field, ProposedSize::of(300, 100));
  EXPECT_EQ(offered, (LayoutSize{300, 18}));
  const LayoutSize own = m.measure_control(*field, ProposedSize{});
  EXPECT_GT(own.width, 50);
  EXPECT_EQ(own.width, std::ceil(own.width));
  EXPECT_EQ(own.height, 18);
}

TEST(LayoutMeasurer, PicturesFromSymbolsAndTheCatalog) {
  LayoutMeasurer m({{"logo", {120, 40}}});
  auto picture = [](std::function<void(ImageProps&)> set) {
    auto props = std::make_shared<ImageProps>();
    set(*props);
    return props;
  };
  MirrorNode node;
  EXPECT_EQ(m.measure_picture(node, *picture([](ImageProps& p) { p.system = "close"; }))->size, (LayoutSize{17, 17}));
  const auto asset = m.measure_picture(node, *picture([](ImageProps& p) { p.asset = "logo"; }));
  EXPECT_EQ(asset->size, (LayoutSize{120, 40}));
  EXPECT_EQ(asset->scaling, PictureScaling::Stretches);
  EXPECT_FALSE(m.measure_picture(node, *picture([](ImageProps& p) { p.asset = "missing"; })));
  EXPECT_FALSE(m.measure_picture(node, *picture([](ImageProps& p) { p.asset = ""; })));
}

TEST(TextFace, ComposesStylesAndRuns) {
  render_wire::RenderStyle style;
  style.font_weight = render_wire::FontWeight::Semibold;
  style.tracking = 1.5;
  style.text_align = "center";
  TextProps props;
  props.line_limit = 1;
  props.content = "한국";
  const auto c = text_face::composition(style, props, 15, std::nullopt, std::nullopt);
  EXPECT_EQ(c.format.weight, 700);
  EXPECT_EQ(c.format.character_spacing, 100);
  EXPECT_EQ(c.format.alignment, platform::text::TextAlignment::Center);
  EXPECT_FALSE(c.format.wrap);
  EXPECT_TRUE(c.format.trim);
  EXPECT_EQ(c.format.line_height, 18);
  EXPECT_EQ(c.text, "한\u2060국");

  style.font_variable_weight = 510;
  EXPECT_EQ(text_face::weight_of(style), 500);
  style.font_variable_weight = std::nan("");
  EXPECT_EQ(text_face::weight_of(style), 700);

  TextProps runs;
  render_wire::RenderTextRun code;
  code.text = "x = 1";
  code.face = render_wire::RenderTextRunFace::Code;
  render_wire::RenderTextRun link;
  link.text = " link";
  link.decorations = 1;
  runs.runs = std::vector<render_wire::RenderTextRun>{code, link};
  const auto r = text_face::composition(render_wire::RenderStyle{}, runs, 16, std::nullopt, std::nullopt);
  ASSERT_EQ(r.spans.size(), 2u);
  EXPECT_EQ(*r.spans[0].family, text_face::kMonoFamily);
  EXPECT_DOUBLE_EQ(*r.spans[0].size, 13.5);
  EXPECT_EQ(r.spans[1].start, 5u);
  EXPECT_TRUE(r.spans[1].underline);
  EXPECT_FALSE(r.spans[0].foreground);  // measuring sets no colour

  TextProps other = props;
  EXPECT_TRUE(text_face::measures_alike(style, props, style, other));
  render_wire::RenderStyle left = style;
  left.text_align.reset();
  EXPECT_FALSE(text_face::measures_alike(style, props, left, other));
  render_wire::RenderStyle coloured = style;
  coloured.color = render_wire::RenderColor{};
  EXPECT_TRUE(text_face::measures_alike(style, props, coloured, other));
  EXPECT_FALSE(text_face::has_a_string(TextProps{}, std::nullopt));

  // A clock format shows its kept line: a fixed-width one keeps its spaces
  // and the width of its digits.
  TextProps clock;
  clock.format = render_wire::RenderFormat{};
  EXPECT_FALSE(text_face::has_a_string(clock, std::nullopt));
  EXPECT_EQ(text_face::composition(style, clock, 15, std::nullopt, std::nullopt).text, "");
  const ClockLine fixed = FixedWidthClockLine{"12 05", " left"};
  EXPECT_TRUE(text_face::has_a_string(clock, fixed));
  const auto c2 = text_face::composition(render_wire::RenderStyle{}, clock, 15, std::nullopt, fixed);
  EXPECT_EQ(c2.text, "12\u00A005 left");
  ASSERT_EQ(c2.spans.size(), 1u);
  EXPECT_TRUE(c2.spans[0].tabular_digits);
  EXPECT_EQ(c2.spans[0].end, std::string("12\u00A005").size());
  // Tabular digits of the first text keep one width whatever the digits.
  const auto ones = text_face::compose(render_wire::RenderStyle{}, clock, 15, std::nullopt, std::nullopt,
                                       ClockLine{FixedWidthClockLine{"11:11", ""}});
  const auto eights = text_face::compose(render_wire::RenderStyle{}, clock, 15, std::nullopt, std::nullopt,
                                         ClockLine{FixedWidthClockLine{"88:88", ""}});
  EXPECT_NEAR(ones.size().x, eights.size().x, 1e-6);
}

}  // namespace
}  // namespace tavrin::desktop::render_tree
