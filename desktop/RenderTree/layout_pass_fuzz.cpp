// Applies arbitrary render updates to one mirror, lays what stands in a
// region, a seat, a modal card and as subtrees, and asks the hit test at a
// few points. Any tree the mirror accepts must lay and hit without a crash,
// a non-finite cast or a broken invariant.

#include <cstdint>
#include <cstdlib>
#include <span>

#include "desktop/RenderTree/hit_test.h"
#include "desktop/RenderTree/layout_pass.h"

using namespace tavrin::desktop::render_tree;

namespace {

// Sizes from the bytes themselves, so odd lengths reach the boxes.
class ByteMeasurer final : public ILayoutMeasurer {
 public:
  explicit ByteMeasurer(double seed) : seed_(seed) {}
  TextMeasurement measure_text(const TextMeasureRequest& r) override {
    const double width = seed_ * static_cast<double>(r.props->content.value_or("").size());
    if (!r.limit || !(*r.limit > 0) || *r.limit >= width) return {width, 1};
    return {*r.limit, tavrin::platform::composition::saturating<std::int32_t>(std::ceil(width / *r.limit))};
  }
  bool measures_alike(const RenderStyle&, const TextProps&, const RenderStyle&, const TextProps&) override {
    return false;
  }
  std::int32_t clock_line_number(const MirrorNode&, const TextProps&) override { return 0; }
  std::optional<PictureMeasure> measure_picture(const MirrorNode&, const ImageProps& p) override {
    if (!p.asset) return std::nullopt;
    return PictureMeasure{{seed_ * 3, seed_}, PictureScaling::Stretches};
  }
  LayoutSize measure_control(const MirrorNode&, const ProposedSize& p) override { return {p.width.resolved(seed_), seed_}; }
  LayoutSize measure_host_content(const MirrorNode&, std::optional<double> w) override {
    return {w.value_or(seed_), seed_};
  }

 private:
  double seed_;
};

class AnyAtom final : public IAtomPointerShapes {
 public:
  bool holds(const MirrorNode&, LayoutPoint, LayoutSize) override { return true; }
  double top_zone_of(const MirrorNode&) override { return 8; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  RenderMirror mirror;
  const double seed = 1 + data[0] % 17;
  std::size_t at = 1;
  while (at < size) {
    const std::size_t length = data[at++];
    const std::size_t take = length < size - at ? length : size - at;
    (void)mirror.apply(std::span(data + at, take));
    at += take;
  }
  ByteMeasurer measurer(seed);
  LocalPlacements placements;
  AnyAtom atoms;
  LayoutPass pass(measurer, placements, PixelGrid(1 + (data[0] % 4) * 0.25));
  const LayoutResult region = pass.region(mirror, {seed * 40, seed * 30}, seed);
  (void)pass.seated(mirror, SeatWidest{seed * 20});
  (void)pass.modal(mirror, {seed * 25, seed * 50});
  for (const auto& node : mirror.standing_nodes()) {
    (void)pass.subtree(node, ProposedSize{});
    break;
  }
  ScrollPositions positions;
  for (const auto& [id, scroll] : region.record().scrolls) positions[id] = seed;
  HitTest hits(mirror, region, ColorSide::Dark, atoms, positions, nullptr);
  for (double y = 0; y < seed * 30; y += seed * 3) {
    if (auto hit = hits.topmost({seed * 20, y})) {
      (void)hit->shape();
      if (auto target = hit->target()) {
        (void)hits.holds(*target, {seed * 20, y});
        (void)hits.own_area_of(*target);
      }
    }
  }
  return 0;
}
