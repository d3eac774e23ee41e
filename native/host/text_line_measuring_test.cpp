// Lines measured through the OS port agree with what the desktop's text
// composer lays out: spacing quantized to thousandths of the size, trailing
// blanks left out, the stated weights, and bad arguments answered as
// infinity with one log line.

#include "native/host/text_line_measuring.h"

#include <gtest/gtest.h>
#include <pango/pango.h>

#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "core/base/testing/log_capture.h"
#include "platform/text/text_composer.h"

namespace tavrin::native_host {
namespace {

const drawing_wire::TextTypeface kTypeface{"Noto Sans", 400, 500, 600, 700};
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The composer's own width of a line without spacing.
double composed_width(const std::string& text, double size, int weight) {
  platform::text::TextComposer composer;
  platform::text::TextFormat format;
  format.family = kTypeface.family;
  format.size = size;
  format.weight = weight;
  format.wrap = false;
  return composer.compose(text, format, 0).size().x;
}

// The widths of the line's character clusters, as the composer lays them.
std::vector<double> cluster_widths(const std::string& text, double size) {
  platform::text::TextComposer composer;
  platform::text::TextFormat format;
  format.family = kTypeface.family;
  format.size = size;
  format.wrap = false;
  const auto layout = composer.compose(text, format, 0);
  std::vector<double> widths;
  PangoLayoutIter* iter = pango_layout_get_iter(layout.get());
  do {
    if (pango_layout_iter_get_run_readonly(iter) == nullptr) continue;
    PangoRectangle logical{};
    pango_layout_iter_get_cluster_extents(iter, nullptr, &logical);
    widths.push_back(static_cast<double>(logical.width) / PANGO_SCALE);
  } while (pango_layout_iter_next_cluster(iter));
  pango_layout_iter_free(iter);
  return widths;
}

TEST(TextLineMeasuring, WithoutSpacingItIsTheComposersWidthLessTrailingBlanks) {
  const auto port = make_text_line_measuring_port(kTypeface, "");
  const double plain = port->measure("Hello, world", 14, 0, 0);
  ASSERT_TRUE(std::isfinite(plain));
  EXPECT_NEAR(plain, composed_width("Hello, world", 14, 400), 1e-9);
  EXPECT_NEAR(port->measure("Hello, world  ", 14, 0, 0), plain, 1e-9);
  // A spacing under half a thousandth of the size quantizes to none.
  EXPECT_EQ(port->measure("Hello, world", 14, 0, 0.0004 * 14), plain);
  EXPECT_EQ(port->measure("Hello, world", 14, 0, -0.0004 * 14), plain);
  // The weight class picks the stated weight: bold is the fourth.
  const double bold = port->measure("Hello, world", 14, 3, 0);
  EXPECT_NEAR(bold, composed_width("Hello, world", 14, 700), 1e-9);
  EXPECT_GT(bold, plain);
  EXPECT_NEAR(port->measure("Hello, world", 14, 2, 0), composed_width("Hello, world", 14, 600), 1e-9);
  EXPECT_EQ(port->measure("", 14, 0, 0), 0);
  EXPECT_EQ(port->measure("   ", 14, 0, 0), 0);
}

TEST(TextLineMeasuring, SpacingFollowsEveryClusterButTheLastInThreeHundredths) {
  const auto port = make_text_line_measuring_port(kTypeface, "");
  const double size = 20;
  const double spacing = 0.05 * size;  // k = 50, s = 1.0
  const auto rounded_sum = [&](const std::vector<double>& widths, std::size_t count) {
    double sum = 0;
    for (std::size_t i = 0; i < count; ++i) {
      sum += std::round((widths[i] + (i + 1 < widths.size() ? 1.0 : 0.0)) * 300.0);
    }
    return sum / 300.0;
  };
  const auto ab = cluster_widths("ab", size);
  ASSERT_EQ(ab.size(), 2U);
  EXPECT_DOUBLE_EQ(port->measure("ab", size, 0, spacing), rounded_sum(ab, 2));
  // "ab ": the blank is the last cluster, so "b" carries the spacing, and
  // the blank itself counts for nothing.
  const auto ab_blank = cluster_widths("ab ", size);
  ASSERT_EQ(ab_blank.size(), 3U);
  EXPECT_DOUBLE_EQ(port->measure("ab ", size, 0, spacing), rounded_sum(ab_blank, 2));
  EXPECT_NEAR(port->measure("ab ", size, 0, spacing) - port->measure("ab", size, 0, spacing), 1.0, 2.0 / 300);
  // A cluster of several characters (a letter with a combining accent)
  // carries the spacing once.
  const auto accented = cluster_widths("e\xCC\x81x", size);
  ASSERT_EQ(accented.size(), 2U);
  EXPECT_DOUBLE_EQ(port->measure("e\xCC\x81x", size, 0, spacing), rounded_sum(accented, 2));
  EXPECT_EQ(port->measure("", size, 0, spacing), 0);
}

TEST(TextLineMeasuring, BadArgumentsAnswerInfinityAndLogOnce) {
  const auto port = make_text_line_measuring_port(kTypeface, "ko");
  struct Case {
    double size;
    double spacing;
  };
  for (const Case c : {Case{0, 0}, Case{-3, 0}, Case{1e-46, 0}, Case{1e39, 0}, Case{12, std::nan("")},
                       Case{12, kInfinity}, Case{std::nan(""), 0}}) {
    test_support::LogCapture capture;
    EXPECT_EQ(port->measure("abc", c.size, 0, c.spacing), kInfinity) << c.size << " " << c.spacing;
    const std::string log = capture.finish();
    EXPECT_EQ(log, "tavrin native text_line_measuring not_measured step=arguments\n") << c.size;
  }
}

TEST(TextLineMeasuring, CallersOnSeveralThreadsGetTheSameWidths) {
  const auto port = make_text_line_measuring_port(kTypeface, "");
  const double expected = port->measure("Concurrent lines", 16, 1, 0.8);
  ASSERT_TRUE(std::isfinite(expected));
  std::vector<double> got(4, 0);
  std::vector<std::thread> callers;
  for (std::size_t i = 0; i < got.size(); ++i) {
    callers.emplace_back([&, i] {
      for (int round = 0; round < 20; ++round) got[i] = port->measure("Concurrent lines", 16, 1, 0.8);
    });
  }
  for (auto& caller : callers) caller.join();
  for (const double width : got) EXPECT_EQ(width, expected);
}

}  // namespace
}  // namespace tavrin::native_host
