#include "core/interpreter/src/readers/slider.h"

#include <algorithm>
#include <cmath>

namespace tavrin::interpreter::definitions {
namespace {

std::optional<double> number(const SliderProps& props, std::string_view name) {
  auto found = props.find(name);
  if (found == props.end()) return std::nullopt;
  if (const double* value = std::get_if<double>(&found->second)) return *value;
  return std::nullopt;
}

}  // namespace

SliderModel read_slider_props(const SliderProps& props) {
  if (auto found = props.find("stops"); found != props.end()) {
    if (const auto* stops = std::get_if<std::vector<double>>(&found->second)) {
      return SliderModel{SliderStops{*stops, number(props, "leading_inset").value_or(0),
                                     number(props, "trailing_inset").value_or(0)}};
    }
  }
  SliderRange range;
  range.min = number(props, "min").value_or(0);
  range.max = number(props, "max").value_or(100);
  const auto width = number(props, "knob_width");
  if (width && number(props, "knob_height")) {
    range.knob = *width;
  } else {
    range.knob = number(props, "knob_diameter").value_or(0);
  }
  return SliderModel{range};
}

std::optional<double> SliderModel::initial_value(const SliderProps& props) const {
  const auto value = number(props, "value");
  if (const auto* range = std::get_if<SliderRange>(&model)) return value.value_or(range->min);
  const auto& stops = std::get<SliderStops>(model).stops;
  if (stops.empty()) return std::nullopt;
  const double target = value.value_or(stops.front());
  std::size_t best = 0;
  for (std::size_t i = 1; i < stops.size(); ++i) {
    if (std::fabs(stops[i] - target) < std::fabs(stops[best] - target)) best = i;
  }
  return stops[best];
}

std::optional<double> SliderModel::step(double value, bool down) const {
  if (const auto* range = std::get_if<SliderRange>(&model)) {
    const double lo = std::min(range->min, range->max);
    const double hi = std::max(range->min, range->max);
    if (!std::isfinite(lo) || !std::isfinite(hi)) return std::nullopt;
    const double next = std::clamp(std::round(down ? value - 1 : value + 1), lo, hi);
    if (!std::isfinite(next) || next == value) return std::nullopt;
    return next;
  }
  const auto& stops = std::get<SliderStops>(model).stops;
  const auto at = std::find(stops.begin(), stops.end(), value);
  if (at == stops.end()) return std::nullopt;
  const auto index = static_cast<std::size_t>(at - stops.begin());
  if (!down) {
    for (std::size_t i = index + 1; i < stops.size(); ++i) {
      if (stops[i] != value) return stops[i];
    }
    return std::nullopt;
  }
  for (std::size_t i = index; i-- > 0;) {
    if (stops[i] != value) return stops[i];
  }
  return std::nullopt;
}

std::optional<double> SliderModel::value_at(double position, double length) const {
  if (!std::isfinite(position)) return std::nullopt;
  if (const auto* range = std::get_if<SliderRange>(&model)) {
    const double t = std::clamp((position - range->knob / 2) / std::max(length - range->knob, 1.0), 0.0, 1.0);
    const double value = std::round((range->max - range->min) * t + range->min);
    if (!std::isfinite(value)) return std::nullopt;
    return value;
  }
  const auto& track = std::get<SliderStops>(model);
  const std::size_t count = track.stops.size();
  if (count < 1 || count > 4294967296ull) return std::nullopt;
  const double span = length - track.leading_inset - track.trailing_inset;
  const double spacing = count == 1 ? span : span / static_cast<double>(count - 1);
  if (!(spacing > 0) || !std::isfinite(spacing)) return std::nullopt;
  const double index = std::clamp(std::round((position - track.leading_inset) / spacing), 0.0,
                                  static_cast<double>(count - 1));
  return track.stops[static_cast<std::size_t>(index)];
}

}  // namespace tavrin::interpreter::definitions
