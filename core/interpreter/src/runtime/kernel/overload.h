#pragma once

// One visitor made of several lambdas, for the kernel's `std::visit` calls.

namespace tavrin::interpreter::kernel {

template <class... F>
struct Overload : F... {
  using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

}  // namespace tavrin::interpreter::kernel
