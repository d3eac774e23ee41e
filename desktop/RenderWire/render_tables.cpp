#include "desktop/RenderWire/render_tables.h"

#include <array>

namespace tavrin::desktop::render_wire::schema {
namespace {

using M = RenderStyleMember;

// The style map's key of each member, in member order.
constexpr std::array<std::uint8_t, 46> kKeyOfMember = {
    0,  1,  2,  3,  4,  26, 5,  6,  8,  10, 11, 28, 12, 29, 30, 31, 32, 58, 13, 35, 14, 36, 37,
    38, 39, 40, 42, 43, 44, 59, 15, 47, 48, 49, 50, 51, 52, 16, 17, 53, 19, 20, 21, 55, 57, 22};

template <class E, std::size_t N>
std::optional<E> named(std::optional<std::string_view> name, const std::array<std::string_view, N>& names) {
  if (!name) return std::nullopt;
  for (std::size_t i = 0; i < N; ++i) {
    if (names[i] == *name) return static_cast<E>(i);
  }
  return std::nullopt;
}

}  // namespace

std::optional<RenderStyleMember> style_members(std::uint64_t n) {
  for (std::size_t m = 0; m < kKeyOfMember.size(); ++m) {
    if (kKeyOfMember[m] == n) return static_cast<M>(m);
  }
  return std::nullopt;
}

std::uint8_t style_key_of(RenderStyleMember member) { return kKeyOfMember[static_cast<std::size_t>(member)]; }

std::optional<StyleFixedSize> fixed_size_named(std::optional<std::string_view> name) {
  static constexpr std::array<std::string_view, 2> kNames = {"both", "vertical"};
  return named<StyleFixedSize>(name, kNames);
}

std::optional<StyleShape> shape_named(std::optional<std::string_view> name) {
  static constexpr std::array<std::string_view, 3> kNames = {"capsule", "circle", "rect"};
  return named<StyleShape>(name, kNames);
}

std::optional<StyleHitShape> hit_shape_named(std::optional<std::string_view> name) {
  static constexpr std::array<std::string_view, 4> kNames = {"capsule", "circle", "rect", "rounded_rect"};
  return named<StyleHitShape>(name, kNames);
}

std::optional<StyleTextAlign> text_align_named(std::optional<std::string_view> name) {
  static constexpr std::array<std::string_view, 3> kNames = {"center", "leading", "trailing"};
  return named<StyleTextAlign>(name, kNames);
}

}  // namespace tavrin::desktop::render_wire::schema
