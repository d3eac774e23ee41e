// The layout pass against Pango alone, and the per-move cost of hit testing.
//
// The tree has 1,000 nodes: a scroller holding a column of 100 cards, each a
// padded stack with a row (a badge, a spacer and a label) and three texts,
// so 300 texts in all, laid in a 400 × 800 region through the one text
// composer.
//   pass/cold       a fresh mirror (no text measured yet) laid once
//   pango/alone     the composer measuring the same 300 texts at the width
//                   each is offered in the pass, and nothing else
//   pass/warm       the same mirror laid again (every text answered from its
//                   kept measures)
//   hit/topmost     one pointer move over the laid tree
// After the runs the program prints the cold pass over Pango alone (the aim
// is at most 1.25), the warm pass in milliseconds (at most 1) and the hit
// test in microseconds (at most 20).

#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/ratio_reporter.h"
#include "desktop/RenderTree/hit_test.h"
#include "desktop/RenderTree/layout_measurer.h"
#include "desktop/RenderTree/layout_pass.h"
#include "desktop/RenderTree/text_face.h"
#include "desktop/WireBytes/testing/cbor_builder.h"

namespace {

using namespace tavrin::desktop::render_tree;
using tavrin::desktop::testing::C;

constexpr double kCardPadding = 16;
constexpr double kRegionWidth = 400;

std::string text_of(int card, int line) {
  static const char* const kLines[] = {
      "A title that fits on one line",
      "A longer line of body text that wraps once or twice in the card's width, 가나다라 마바사 아자차카",
      "Footer 12:45 · 3 replies",
  };
  return std::string(kLines[line]) + " #" + std::to_string(card);
}

C node(std::uint64_t id, const char* atom, std::vector<std::pair<std::string, C>> props, std::vector<C> children = {},
       std::optional<C> style = std::nullopt, std::vector<std::uint64_t> members = {}) {
  std::vector<std::pair<std::uint64_t, C>> entries{{0, C::u(id)}, {1, C::t(atom)}};
  std::vector<std::uint8_t> bytes = {static_cast<std::uint8_t>(0xA0 + props.size())};
  for (const auto& [k, v] : props) {
    const auto kb = C::t(k).bytes(), vb = v.bytes();
    bytes.insert(bytes.end(), kb.begin(), kb.end());
    bytes.insert(bytes.end(), vb.begin(), vb.end());
  }
  entries.push_back({2, C::raw(bytes)});
  if (style) entries.push_back({3, *style});
  if (!children.empty()) entries.push_back({12, C::arr(children)});
  if (!members.empty()) {
    std::vector<C> m;
    for (auto k : members) m.push_back(C::u(k));
    entries.push_back({13, C::arr(m)});
  }
  std::vector<std::uint8_t> out = {static_cast<std::uint8_t>(0xA0 + entries.size())};
  for (const auto& [k, v] : entries) {
    const auto kb = C::u(k).bytes(), vb = v.bytes();
    out.insert(out.end(), kb.begin(), kb.end());
    out.insert(out.end(), vb.begin(), vb.end());
  }
  return C::raw(out);
}
C kid(C n) { return C::arr({C::u(0), std::move(n)}); }
C text_value(const std::string& s) { return C::arr({C::u(3), C::t(s)}); }

std::vector<std::uint8_t> tree_bytes() {
  std::uint64_t id = 1;
  std::vector<C> cards;
  for (int c = 0; c < 100; ++c) {
    const std::uint64_t card = ++id, row = ++id, badge = ++id, spacer = ++id, label = ++id, deco = ++id;
    C padding = C::map({{0, C::f(kCardPadding)}, {1, C::f(kCardPadding)}, {2, C::f(kCardPadding)}, {3, C::f(kCardPadding)}});
    C row_node = node(row, "stack", {{"axis", text_value("h")}},
                      {kid(node(badge, "avatar", {{"size", C::arr({C::u(1), C::f(24)})}})),
                       kid(node(spacer, "spacer", {})),
                       kid(node(label, "system_menu", {})),
                       kid(node(deco, "stack", {{"axis", text_value("z")}}))});
    std::vector<C> members{kid(row_node)};
    for (int line = 0; line < 3; ++line) {
      members.push_back(kid(node(++id, "text", {{"content", text_value(text_of(c, line))}})));
    }
    cards.push_back(kid(node(card, "stack", {{"axis", text_value("v")}, {"spacing", C::arr({C::u(1), C::f(6)})}},
                             members, padding, {0, 1, 2, 3})));
  }
  C column = node(++id, "stack", {{"axis", text_value("v")}}, cards);
  C root = node(1, "scroll", {}, {kid(column)});
  return C::arr({C::u(28), C::u(3), C::map({{0, C::arr({kid(root)})}, {3, C::u(0)}})}).bytes();
}

const std::vector<std::uint8_t>& tree() {
  static const std::vector<std::uint8_t> bytes = tree_bytes();
  return bytes;
}

class NoPointer final : public IAtomPointerShapes {
 public:
  bool holds(const MirrorNode&, LayoutPoint, LayoutSize) override { return false; }
  double top_zone_of(const MirrorNode&) override { return 0; }
};

void pass_cold(benchmark::State& state) {
  LayoutMeasurer measurer;
  LocalPlacements placements;
  for (auto _ : state) {
    state.PauseTiming();
    auto mirror = std::make_unique<RenderMirror>();
    (void)mirror->apply(tree());
    LayoutPass pass(measurer, placements, PixelGrid(1.5));
    state.ResumeTiming();
    benchmark::DoNotOptimize(pass.region(*mirror, {kRegionWidth, 800}, 0));
    state.PauseTiming();
    mirror.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(pass_cold)->Name("pass/cold")->Unit(benchmark::kMillisecond);

void pango_alone(benchmark::State& state) {
  const double width = kRegionWidth - 2 * kCardPadding;
  const tavrin::desktop::render_wire::RenderStyle style;
  std::vector<TextProps> texts;
  for (int c = 0; c < 100; ++c) {
    for (int line = 0; line < 3; ++line) {
      TextProps p;
      p.content = text_of(c, line);
      texts.push_back(p);
    }
  }
  for (auto _ : state) {
    for (const TextProps& p : texts) benchmark::DoNotOptimize(text_face::compose(style, p, 16, width).size());
  }
}
BENCHMARK(pango_alone)->Name("pango/alone")->Unit(benchmark::kMillisecond);

void pass_warm(benchmark::State& state) {
  LayoutMeasurer measurer;
  LocalPlacements placements;
  RenderMirror mirror;
  (void)mirror.apply(tree());
  LayoutPass pass(measurer, placements, PixelGrid(1.5));
  (void)pass.region(mirror, {kRegionWidth, 800}, 0);
  for (auto _ : state) benchmark::DoNotOptimize(pass.region(mirror, {kRegionWidth, 800}, 0));
}
BENCHMARK(pass_warm)->Name("pass/warm")->Unit(benchmark::kMillisecond);

void hit_topmost(benchmark::State& state) {
  LayoutMeasurer measurer;
  LocalPlacements placements;
  NoPointer pointer;
  RenderMirror mirror;
  (void)mirror.apply(tree());
  LayoutPass pass(measurer, placements, PixelGrid(1.5));
  const LayoutResult laid = pass.region(mirror, {kRegionWidth, 800}, 0);
  HitTest hits(mirror, laid, ColorSide::Light, pointer, {}, nullptr);
  double y = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(hits.topmost({kRegionWidth * 0.5, y}));
    y = y >= 799 ? 0 : y + 7.3;
  }
}
BENCHMARK(hit_topmost)->Name("hit/topmost")->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return tavrin::bench::run_with_ratios(argc, argv, [](const tavrin::bench::RatioReporter& r) {
    const auto cold = r.time_of("pass/cold"), pango = r.time_of("pango/alone");
    if (cold && pango) std::printf("cold pass / Pango alone: %.2f (aim: at most 1.25)\n", *cold / *pango);
    if (auto warm = r.time_of("pass/warm")) std::printf("warm pass: %.3f ms (aim: at most 1)\n", *warm);
    if (auto hit = r.time_of("hit/topmost")) std::printf("hit test per move: %.2f us (aim: at most 20)\n", *hit);
  });
}
