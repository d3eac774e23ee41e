#pragma once

// The slider's model from a node's derived prop values: a range (min, max,
// the knob's extent) or a list of stops with the track's insets; its initial
// value, its keyboard steps and the value under a pointer position. Nothing
// here fails: a malformed prop takes its default, an impossible value is none.

#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tavrin::interpreter::definitions {

// A derived prop value as far as the slider reads it: a number, a list of
// numbers, or any other case (which counts as absent).
// TODO: the screen data binding's derived prop values replace this view
// when they are built.
using SliderPropValue = std::variant<std::monostate, double, std::vector<double>>;
using SliderProps = std::map<std::string, SliderPropValue, std::less<>>;

struct SliderRange {
  double min = 0;
  double max = 100;
  double knob = 0;
  friend bool operator==(const SliderRange&, const SliderRange&) = default;
};

struct SliderStops {
  std::vector<double> stops;
  double leading_inset = 0;
  double trailing_inset = 0;
  friend bool operator==(const SliderStops&, const SliderStops&) = default;
};

struct SliderModel {
  std::variant<SliderRange, SliderStops> model;

  [[nodiscard]] std::optional<double> initial_value(const SliderProps& props) const;
  [[nodiscard]] std::optional<double> step(double value, bool down) const;
  [[nodiscard]] std::optional<double> value_at(double position, double length) const;
  friend bool operator==(const SliderModel&, const SliderModel&) = default;
};

[[nodiscard]] SliderModel read_slider_props(const SliderProps& props);

}  // namespace tavrin::interpreter::definitions
