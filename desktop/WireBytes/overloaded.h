#pragma once

// One visitor made of several call operators, for std::visit over the
// records' variants: std::visit(Overloaded{[](const A&) {...}, [](const B&) {...}}, v).

namespace tavrin::desktop {

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace tavrin::desktop
