#pragma once

// The value kinds of the composition tree: vectors, colours, row-vector
// matrices, and the tagged value that properties, animations and expressions
// carry. Every double that reaches drawing passes `finite_or_zero` first.

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>
#include <variant>

namespace tavrin::platform::composition {

// NaN becomes 0 and the infinities the largest finite values, so nothing
// non-finite ever reaches Cairo or an integer cast.
[[nodiscard]] inline double finite_or_zero(double v) {
  if (std::isnan(v)) return 0.0;
  if (v == std::numeric_limits<double>::infinity()) return std::numeric_limits<double>::max();
  if (v == -std::numeric_limits<double>::infinity()) return std::numeric_limits<double>::lowest();
  return v;
}

// The one conversion of a double to a signed integer: NaN gives 0 and values
// beyond the type's range its nearest end, so no cast is ever undefined.
template <class Int>
[[nodiscard]] Int saturating(double v) {
  static_assert(std::is_integral_v<Int> && std::is_signed_v<Int>);
  if (std::isnan(v)) return 0;
  // max + 1 is a power of two and exact as a double; min is exact too.
  constexpr double top = static_cast<double>(std::numeric_limits<Int>::max()) + 1.0;
  constexpr double bottom = static_cast<double>(std::numeric_limits<Int>::min());
  if (v >= top) return std::numeric_limits<Int>::max();
  if (v <= bottom) return std::numeric_limits<Int>::min();
  return static_cast<Int>(v);
}

// A double clamped into the range of `int`, NaN as 0.
[[nodiscard]] inline int saturating_int(double v) { return saturating<int>(v); }

// Max and min that carry a NaN through instead of hiding it.
[[nodiscard]] inline double nan_max(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::numeric_limits<double>::quiet_NaN();
  return a > b ? a : b;
}
[[nodiscard]] inline double nan_min(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::numeric_limits<double>::quiet_NaN();
  return a < b ? a : b;
}

struct Vector2 {
  double x = 0, y = 0;
  friend bool operator==(const Vector2&, const Vector2&) = default;
};

struct Vector3 {
  double x = 0, y = 0, z = 0;
  friend bool operator==(const Vector3&, const Vector3&) = default;
};

// Straight (not premultiplied) sRGB bytes.
struct Color {
  std::uint8_t a = 0, r = 0, g = 0, b = 0;
  friend bool operator==(const Color&, const Color&) = default;
  [[nodiscard]] static Color argb(std::uint32_t v) {
    return Color{static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                 static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
  }
};

// A 4×4 matrix for row vectors: a point p maps to p × M, so `A * B` applies
// A first. The translation sits in M41, M42, M43.
struct Matrix4x4 {
  std::array<double, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

  [[nodiscard]] double at(int row, int col) const { return m[static_cast<std::size_t>(row * 4 + col)]; }
  double& at(int row, int col) { return m[static_cast<std::size_t>(row * 4 + col)]; }

  [[nodiscard]] static Matrix4x4 identity() { return {}; }
  [[nodiscard]] static Matrix4x4 translation(double x, double y, double z = 0) {
    Matrix4x4 r;
    r.at(3, 0) = x;
    r.at(3, 1) = y;
    r.at(3, 2) = z;
    return r;
  }
  [[nodiscard]] static Matrix4x4 scale(double x, double y, double z = 1) {
    Matrix4x4 r;
    r.at(0, 0) = x;
    r.at(1, 1) = y;
    r.at(2, 2) = z;
    return r;
  }
  // A rotation by `radians` about the unit axis, clockwise on screen for
  // +z (y grows downward).
  [[nodiscard]] static Matrix4x4 axis_angle(Vector3 axis, double radians);
  [[nodiscard]] static Matrix4x4 rotation_z(double radians) { return axis_angle({0, 0, 1}, radians); }

  friend Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b) {
    Matrix4x4 r;
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 4; ++j) {
        double s = 0;
        for (int k = 0; k < 4; ++k) s += a.at(i, k) * b.at(k, j);
        r.at(i, j) = s;
      }
    }
    return r;
  }
  friend bool operator==(const Matrix4x4&, const Matrix4x4&) = default;

  // The point's image in the plane z = 0 (no perspective divide is needed
  // for the affine matrices the tree uses).
  [[nodiscard]] Vector2 apply(Vector2 p) const {
    return {p.x * at(0, 0) + p.y * at(1, 0) + at(3, 0), p.x * at(0, 1) + p.y * at(1, 1) + at(3, 1)};
  }
  [[nodiscard]] bool invert(Matrix4x4& out) const;
};

inline Matrix4x4 Matrix4x4::axis_angle(Vector3 axis, double radians) {
  const double len = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
  Matrix4x4 r;
  if (!(len > 0)) return r;
  const double x = axis.x / len, y = axis.y / len, z = axis.z / len;
  const double c = std::cos(radians), s = std::sin(radians), t = 1 - c;
  // Row-vector form (the transpose of the column-vector rotation).
  r.at(0, 0) = t * x * x + c;
  r.at(0, 1) = t * x * y + s * z;
  r.at(0, 2) = t * x * z - s * y;
  r.at(1, 0) = t * x * y - s * z;
  r.at(1, 1) = t * y * y + c;
  r.at(1, 2) = t * y * z + s * x;
  r.at(2, 0) = t * x * z + s * y;
  r.at(2, 1) = t * y * z - s * x;
  r.at(2, 2) = t * z * z + c;
  return r;
}

inline bool Matrix4x4::invert(Matrix4x4& out) const {
  // The 2D affine part is what hit testing needs.
  const double a = at(0, 0), b = at(0, 1), c = at(1, 0), d = at(1, 1), tx = at(3, 0), ty = at(3, 1);
  const double det = a * d - b * c;
  if (!(std::fabs(det) > 1e-12) || !std::isfinite(det)) return false;
  out = Matrix4x4{};
  out.at(0, 0) = d / det;
  out.at(0, 1) = -b / det;
  out.at(1, 0) = -c / det;
  out.at(1, 1) = a / det;
  out.at(3, 0) = (c * ty - d * tx) / det;
  out.at(3, 1) = (b * tx - a * ty) / det;
  return true;
}

// What a property, an animation or an expression carries.
using Value = std::variant<double, Vector2, Vector3, Color, bool, Matrix4x4>;

[[nodiscard]] const char* value_kind_name(const Value& v);

}  // namespace tavrin::platform::composition
