#pragma once

// The one painter of the composition tree: Cairo for geometry, brushes and
// effects. Layout units are drawn through the target surface's device scale,
// so an offscreen picture (a visual surface, an effect input, a shadow) is
// made at device pixels and blurs use σ × scale.

#include <memory>

#include "platform/composition/composition.h"

namespace tavrin::platform::composition {

// Owns one Cairo reference of any kind.
struct CairoSurfaceHolder {
  cairo_surface_t* s = nullptr;
  CairoSurfaceHolder() = default;
  explicit CairoSurfaceHolder(cairo_surface_t* surface) : s(surface) {}
  CairoSurfaceHolder(CairoSurfaceHolder&& o) noexcept : s(o.s) { o.s = nullptr; }
  CairoSurfaceHolder& operator=(CairoSurfaceHolder&& o) noexcept;
  CairoSurfaceHolder(const CairoSurfaceHolder&) = delete;
  CairoSurfaceHolder& operator=(const CairoSurfaceHolder&) = delete;
  ~CairoSurfaceHolder();
  [[nodiscard]] cairo_surface_t* get() const { return s; }
  [[nodiscard]] explicit operator bool() const { return s != nullptr; }
};

struct CairoHolder {
  cairo_t* c = nullptr;
  CairoHolder() = default;
  explicit CairoHolder(cairo_t* cr) : c(cr) {}
  CairoHolder(CairoHolder&& o) noexcept : c(o.c) { o.c = nullptr; }
  CairoHolder& operator=(CairoHolder&&) = delete;
  CairoHolder(const CairoHolder&) = delete;
  ~CairoHolder();
  [[nodiscard]] cairo_t* get() const { return c; }
};

// A transparent premultiplied ARGB32 surface of `width` × `height` layout
// units at `scale` device pixels per unit (at least one pixel each way).
[[nodiscard]] CairoSurfaceHolder make_image(double width, double height, double scale);

// Blurs an ARGB32 or A8 image in place with a separable Gaussian of `sigma`
// device pixels. Soft borders see transparency beyond the edges; hard
// borders repeat the edge pixels.
void gaussian_blur(cairo_surface_t* image, double sigma, EffectBorderMode border);

class Painter {
 public:
  // Paints `root` (with its own transform) into `cr`, whose target carries
  // the device scale.
  void paint(cairo_t* cr, const Visual& root);
  // The subtree of a visual surface rendered at device pixels.
  [[nodiscard]] CairoSurfaceHolder render_visual_surface(const CompositionVisualSurface& s, double scale);
  // A visual's subtree (without its own transform) over `size` from
  // `offset`, at `scale` device pixels per unit.
  [[nodiscard]] CairoSurfaceHolder render_offscreen(const Visual& v, Vector2 offset, Vector2 size, double scale);

 private:
  void paint_visual(cairo_t* cr, const Visual& v, bool own_transform);
  void paint_shape(cairo_t* cr, const CompositionShape& s);
  void paint_shadow(cairo_t* cr, const DropShadow& shadow, Vector2 size);
  // Sets the brush as the source over the rectangle (0,0,size) of user
  // space, which for relative gradients and stretches is the brush's box.
  bool set_source(cairo_t* cr, const CompositionBrush& brush, double x, double y, double w, double h);
  [[nodiscard]] CairoSurfaceHolder brush_image(cairo_t* cr, const CompositionBrush& brush, double w, double h);
  [[nodiscard]] CairoSurfaceHolder effect_image(cairo_t* cr, const CompositionEffectBrush& brush,
                                                const EffectDescription& e, double w, double h, int depth);
  double scale_ = 1.0;
  int visual_depth_ = 0;
};

}  // namespace tavrin::platform::composition
