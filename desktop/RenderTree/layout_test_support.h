#pragma once

// A child that behaves like a wrapping text: `ideal` wide on one line, and
// under a narrower width it wraps into more lines of `line` height. It keeps
// every proposal it was asked under, so tests can read what a container
// offered it.

#include <algorithm>
#include <cmath>
#include <vector>

#include "desktop/RenderTree/arrangements.h"

namespace tavrin::desktop::render_tree::testing {

class WrappingChild final : public ILayoutChild {
 public:
  WrappingChild(double ideal, double line) : ideal_(ideal), line_(line) {}
  LayoutSize measure(const ProposedSize& p) override {
    asked.push_back(p);
    const double width = p.width.is_finite() ? std::min(ideal_, p.width.length) : ideal_;
    const double lines = width > 0 ? std::ceil(ideal_ / width - 1e-9) : 1;
    return {width, line_ * std::max(1.0, lines)};
  }
  std::vector<ProposedSize> asked;

 private:
  double ideal_, line_;
};

// A child of a fixed size, whatever it is offered.
class RigidChild final : public ILayoutChild {
 public:
  explicit RigidChild(LayoutSize size) : size_(size) {}
  LayoutSize measure(const ProposedSize& p) override {
    asked.push_back(p);
    return size_;
  }
  std::vector<ProposedSize> asked;

 private:
  LayoutSize size_;
};

// A spacer as a stack sees it: it takes all it is offered along `axis`.
class SpacerChild final : public ILayoutChild {
 public:
  SpacerChild(LayoutAxis axis, std::optional<double> weight, double min) : axis_(axis), weight_(weight), min_(min) {}
  LayoutSize measure(const ProposedSize& p) override {
    const double along = std::max(p.along(axis_).resolved(min_), min_);
    return LayoutSize::of(axis_, along, 0);
  }
  std::optional<SpacerDescription> spacer() const override { return SpacerDescription{weight_, min_}; }

 private:
  LayoutAxis axis_;
  std::optional<double> weight_;
  double min_;
};

}  // namespace tavrin::desktop::render_tree::testing
