#include "native/host/text_line_measuring.h"

#include <pango/pango.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/diagnostic_log.h"
#include "platform/text/text_composer.h"

namespace tavrin::native_host {
namespace {

constexpr double kNotMeasured = std::numeric_limits<double>::infinity();

struct Cluster {
  int index = 0;  // UTF-8 byte offset of the cluster's first character
  double width = 0;
  bool blank = false;
};

class ComposerMeasuring final : public app_core::TextLineMeasuringPort {
 public:
  ComposerMeasuring(const drawing_wire::TextTypeface& typeface, std::string language)
      : family_(typeface.family),
        weights_{typeface.regular, typeface.medium, typeface.semibold, typeface.bold},
        language_(std::move(language)) {}

  [[nodiscard]] double measure(std::string text, double size, std::uint8_t weight_class,
                               double letter_spacing) override {
    constexpr double kSmallestSize = 0x1p-150;
    if (!std::isfinite(letter_spacing) || !(size > kSmallestSize) || !std::isfinite(static_cast<float>(size)) ||
        text.size() >= (std::uint64_t{1} << 32)) {
      return arguments_failed();
    }
    // The spacing is quantized to thousandths of the size, ties to even.
    const double thousandths = std::nearbyint(letter_spacing / size * 1000.0);
    const auto k = static_cast<std::int32_t>(std::clamp<double>(
        thousandths, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
    float spacing = 0;
    if (k != 0) {
      spacing = static_cast<float>(size * k / 1000.0);
      if (!std::isfinite(spacing)) return arguments_failed();
    }

    platform::text::TextFormat format;
    format.family = family_;
    format.size = static_cast<float>(size);
    format.weight = weights_[std::min<std::size_t>(weight_class, 3)];
    format.wrap = false;
    std::vector<Cluster> clusters;
    {
      std::lock_guard lock(mutex_);
      if (!composer_) {
        composer_ = std::make_unique<platform::text::TextComposer>();
        if (!language_.empty()) {
          pango_context_set_language(composer_->context(), pango_language_from_string(language_.c_str()));
        }
      }
      const auto layout = composer_->compose(text, format, 0);
      if (layout.get() == nullptr) return failed("layout");
      clusters = clusters_of(layout.get());
    }
    // Clusters in text order (the iterator walks them in visual order).
    std::sort(clusters.begin(), clusters.end(), [](const Cluster& a, const Cluster& b) { return a.index < b.index; });
    const auto last_inked = std::find_if(clusters.rbegin(), clusters.rend(), [](const Cluster& c) { return !c.blank; });
    if (last_inked == clusters.rend()) return 0;
    const std::size_t count = clusters.size() - static_cast<std::size_t>(last_inked - clusters.rbegin());
    double width = 0;
    if (k == 0) {
      for (std::size_t i = 0; i < count; ++i) width += clusters[i].width;
      return width;
    }
    // Every cluster but the text's last carries the spacing after it; each
    // width is rounded to the nearest 1/300.
    for (std::size_t i = 0; i < count; ++i) {
      const double carried = clusters[i].width + (i + 1 < clusters.size() ? spacing : 0.0F);
      width += std::round(carried * 300.0);
    }
    return width / 300.0;
  }

 private:
  static std::vector<Cluster> clusters_of(PangoLayout* layout) {
    std::vector<Cluster> clusters;
    const char* text = pango_layout_get_text(layout);
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    do {
      // The line's end is a position of its own, outside any run.
      if (pango_layout_iter_get_run_readonly(iter) == nullptr) continue;
      PangoRectangle logical{};
      pango_layout_iter_get_cluster_extents(iter, nullptr, &logical);
      Cluster cluster;
      cluster.index = pango_layout_iter_get_index(iter);
      cluster.width = static_cast<double>(logical.width) / PANGO_SCALE;
      cluster.blank = g_unichar_isspace(g_utf8_get_char(text + cluster.index)) != FALSE;
      clusters.push_back(cluster);
    } while (pango_layout_iter_next_cluster(iter));
    pango_layout_iter_free(iter);
    return clusters;
  }

  static double arguments_failed() {
    diagnostic_log::log("native", "text_line_measuring not_measured step=arguments");
    return kNotMeasured;
  }
  static double failed(std::string_view step) {
    diagnostic_log::log("native", "text_line_measuring not_measured step=" + std::string(step) + " code=0x00000000");
    return kNotMeasured;
  }

  std::string family_;
  std::array<int, 4> weights_;
  std::string language_;
  std::mutex mutex_;
  std::unique_ptr<platform::text::TextComposer> composer_;  // guarded by mutex_; made on first use
};

}  // namespace

std::shared_ptr<app_core::TextLineMeasuringPort> make_text_line_measuring_port(
    const drawing_wire::TextTypeface& typeface, std::string language) {
  return std::make_shared<ComposerMeasuring>(typeface, std::move(language));
}

}  // namespace tavrin::native_host
