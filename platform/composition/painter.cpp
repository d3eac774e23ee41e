#include "platform/composition/painter.h"

#include <algorithm>
#include <optional>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include <cairo.h>

namespace tavrin::platform::composition {

CairoSurfaceHolder& CairoSurfaceHolder::operator=(CairoSurfaceHolder&& o) noexcept {
  if (this != &o) {
    if (s) cairo_surface_destroy(s);
    s = o.s;
    o.s = nullptr;
  }
  return *this;
}

CairoSurfaceHolder::~CairoSurfaceHolder() {
  if (s) cairo_surface_destroy(s);
}

CairoHolder::~CairoHolder() {
  if (c) cairo_destroy(c);
}

namespace {

constexpr int kMaxSide = 16384;
// From this σ (device pixels) on, the blur is three box passes.
constexpr double kBoxSigma = 8.0;
constexpr int kMaxTreeDepth = 64;

int device_side(double units, double scale) {
  const double px = std::ceil(finite_or_zero(units) * finite_or_zero(scale) - 1e-9);
  return std::clamp(saturating_int(px), 1, kMaxSide);
}

void set_color(cairo_t* cr, Color c, double opacity = 1.0) {
  cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0 * std::clamp(finite_or_zero(opacity), 0.0, 1.0));
}

void apply(cairo_t* cr, const Matrix4x4& m) {
  cairo_matrix_t cm;
  cairo_matrix_init(&cm, finite_or_zero(m.at(0, 0)), finite_or_zero(m.at(0, 1)), finite_or_zero(m.at(1, 0)),
                    finite_or_zero(m.at(1, 1)), finite_or_zero(m.at(3, 0)), finite_or_zero(m.at(3, 1)));
  if (std::fabs(cm.xx * cm.yy - cm.xy * cm.yx) < 1e-12) cairo_matrix_init(&cm, 1e-6, 0, 0, 1e-6, cm.x0, cm.y0);
  cairo_transform(cr, &cm);
}

// One pass of a 1-D Gaussian along rows (`horizontal`) or columns.
template <int Channels>
void blur_pass(unsigned char* data, int width, int height, int stride, const std::vector<float>& kernel, int radius,
               bool hard, bool horizontal) {
  const int n = horizontal ? width : height;
  const int lines = horizontal ? height : width;
  std::vector<float> in(static_cast<std::size_t>(n) * Channels);
  for (int line = 0; line < lines; ++line) {
    auto at = [&](int i) -> unsigned char* {
      return horizontal ? data + line * stride + i * Channels : data + i * stride + line * Channels;
    };
    for (int i = 0; i < n; ++i) {
      const unsigned char* p = at(i);
      for (int c = 0; c < Channels; ++c) in[static_cast<std::size_t>(i * Channels + c)] = p[c];
    }
    for (int i = 0; i < n; ++i) {
      float acc[Channels] = {};
      for (int k = -radius; k <= radius; ++k) {
        int j = i + k;
        if (j < 0 || j >= n) {
          if (!hard) continue;
          j = std::clamp(j, 0, n - 1);
        }
        const float w = kernel[static_cast<std::size_t>(k + radius)];
        const float* src = &in[static_cast<std::size_t>(j * Channels)];
        for (int c = 0; c < Channels; ++c) acc[c] += w * src[c];
      }
      unsigned char* p = at(i);
      for (int c = 0; c < Channels; ++c) p[c] = static_cast<unsigned char>(std::clamp(acc[c] + 0.5f, 0.0f, 255.0f));
    }
  }
}

// Widths of three box blurs whose sum approximates a Gaussian of `sigma`.
std::array<int, 3> box_widths(double sigma) {
  const double ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
  int wl = static_cast<int>(std::floor(ideal));
  if (wl % 2 == 0) --wl;
  const int wu = wl + 2;
  const double mideal = (12 * sigma * sigma - 3.0 * wl * wl - 4.0 * 3 * wl - 3.0 * 3) / (-4.0 * wl - 4);
  const int m = static_cast<int>(std::round(mideal));
  return {0 < m ? wl : wu, 1 < m ? wl : wu, 2 < m ? wl : wu};
}

// One running-sum box pass of half-width `r` along rows or columns.
template <int Channels>
void box_pass(unsigned char* data, int width, int height, int stride, int r, bool hard, bool horizontal) {
  const int n = horizontal ? width : height;
  const int lines = horizontal ? height : width;
  std::vector<std::uint8_t> in(static_cast<std::size_t>(n) * Channels);
  const int div = 2 * r + 1;
  for (int line = 0; line < lines; ++line) {
    auto at = [&](int i) -> unsigned char* {
      return horizontal ? data + line * stride + i * Channels : data + i * stride + line * Channels;
    };
    for (int i = 0; i < n; ++i) std::memcpy(&in[static_cast<std::size_t>(i * Channels)], at(i), Channels);
    auto sample = [&](int j, int c) -> int {
      if (j < 0 || j >= n) {
        if (!hard) return 0;
        j = std::clamp(j, 0, n - 1);
      }
      return in[static_cast<std::size_t>(j * Channels + c)];
    };
    int acc[Channels];
    for (int c = 0; c < Channels; ++c) {
      acc[c] = 0;
      for (int k = -r; k <= r; ++k) acc[c] += sample(k, c);
    }
    for (int i = 0; i < n; ++i) {
      unsigned char* p = at(i);
      for (int c = 0; c < Channels; ++c) {
        p[c] = static_cast<unsigned char>((acc[c] + div / 2) / div);
        acc[c] += sample(i + r + 1, c) - sample(i - r, c);
      }
    }
  }
}

struct Bounds {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  void add(const Bounds& b) {
    x1 = std::min(x1, b.x1), y1 = std::min(y1, b.y1), x2 = std::max(x2, b.x2), y2 = std::max(y2, b.y2);
  }
};

// The extent a visual's subtree may draw in its own space, or nothing when
// it cannot be told (shapes draw anywhere).
std::optional<Bounds> subtree_bounds(const Visual& v, int depth) {
  if (depth > 32 || dynamic_cast<const ShapeVisual*>(&v)) return std::nullopt;
  const Vector2 size = v.size();
  Bounds b{0, 0, std::max(0.0, finite_or_zero(size.x)), std::max(0.0, finite_or_zero(size.y))};
  if (const auto* sprite = dynamic_cast<const SpriteVisual*>(&v); sprite && sprite->shadow) {
    const double pad = std::ceil(std::max(0.0, finite_or_zero(sprite->shadow->blur_radius()))) + 1;
    const Vector3 o = sprite->shadow->offset();
    b.add({finite_or_zero(o.x) - pad, finite_or_zero(o.y) - pad, b.x2 + finite_or_zero(o.x) + pad,
           b.y2 + finite_or_zero(o.y) + pad});
  }
  if (const auto* container = dynamic_cast<const ContainerVisual*>(&v)) {
    for (const auto& child : container->children().items()) {
      if (!child->is_visible() || child->layout_collapsed) continue;
      auto cb = subtree_bounds(*child, depth + 1);
      if (!cb) return std::nullopt;
      const Matrix4x4 m = child->transform();
      const Vector2 corners[] = {m.apply({cb->x1, cb->y1}), m.apply({cb->x2, cb->y1}), m.apply({cb->x1, cb->y2}),
                                 m.apply({cb->x2, cb->y2})};
      Bounds t{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
      for (const Vector2& c : corners) t.add({c.x, c.y, c.x, c.y});
      b.add(t);
    }
  }
  if (!std::isfinite(b.x1) || !std::isfinite(b.y1) || !std::isfinite(b.x2) || !std::isfinite(b.y2)) return std::nullopt;
  return b;
}

}  // namespace

CairoSurfaceHolder make_image(double width, double height, double scale) {
  scale = finite_or_zero(scale) > 0 ? scale : 1.0;
  cairo_surface_t* s =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, device_side(width, scale), device_side(height, scale));
  cairo_surface_set_device_scale(s, scale, scale);
  return CairoSurfaceHolder(s);
}

void gaussian_blur(cairo_surface_t* image, double sigma, EffectBorderMode border) {
  sigma = finite_or_zero(sigma);
  if (!(sigma > 0.05) || cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) return;
  sigma = std::min(sigma, 500.0);
  cairo_surface_flush(image);
  unsigned char* pixels = cairo_image_surface_get_data(image);
  const int iw = cairo_image_surface_get_width(image), ih = cairo_image_surface_get_height(image);
  const int istride = cairo_image_surface_get_stride(image);
  const bool a8 = cairo_image_surface_get_format(image) == CAIRO_FORMAT_A8;
  if (sigma >= kBoxSigma) {
    // Wide blurs: three box passes each way, linear in the pixels whatever σ.
    for (int w : box_widths(sigma)) {
      const int r = (w - 1) / 2;
      for (bool horizontal : {true, false}) {
        if (a8) box_pass<1>(pixels, iw, ih, istride, r, border == EffectBorderMode::Hard, horizontal);
        else box_pass<4>(pixels, iw, ih, istride, r, border == EffectBorderMode::Hard, horizontal);
      }
    }
    cairo_surface_mark_dirty(image);
    return;
  }
  const int radius = static_cast<int>(std::ceil(3 * sigma));
  std::vector<float> kernel(static_cast<std::size_t>(2 * radius + 1));
  double sum = 0;
  for (int k = -radius; k <= radius; ++k) {
    const double w = std::exp(-(k * k) / (2 * sigma * sigma));
    kernel[static_cast<std::size_t>(k + radius)] = static_cast<float>(w);
    sum += w;
  }
  for (float& w : kernel) w = static_cast<float>(w / sum);
  unsigned char* data = cairo_image_surface_get_data(image);
  const int w = cairo_image_surface_get_width(image), h = cairo_image_surface_get_height(image);
  const int stride = cairo_image_surface_get_stride(image);
  const bool hard = border == EffectBorderMode::Hard;
  if (cairo_image_surface_get_format(image) == CAIRO_FORMAT_A8) {
    blur_pass<1>(data, w, h, stride, kernel, radius, hard, true);
    blur_pass<1>(data, w, h, stride, kernel, radius, hard, false);
  } else {
    blur_pass<4>(data, w, h, stride, kernel, radius, hard, true);
    blur_pass<4>(data, w, h, stride, kernel, radius, hard, false);
  }
  cairo_surface_mark_dirty(image);
}

void Painter::paint(cairo_t* cr, const Visual& root) {
  double sx = 1, sy = 1;
  cairo_surface_get_device_scale(cairo_get_target(cr), &sx, &sy);
  scale_ = sx > 0 ? sx : 1.0;
  visual_depth_ = 0;
  paint_visual(cr, root, true);
}

void Painter::paint_visual(cairo_t* cr, const Visual& v, bool own_transform) {
  if (!v.is_visible() || v.layout_collapsed) return;
  const double opacity = std::clamp(finite_or_zero(v.opacity()), 0.0, 1.0);
  if (opacity <= 0) return;
  if (++visual_depth_ > 512) {
    --visual_depth_;
    return;
  }
  cairo_save(cr);
  if (own_transform) apply(cr, v.transform());
  const Vector2 size{std::max(0.0, finite_or_zero(v.size().x)), std::max(0.0, finite_or_zero(v.size().y))};
  if (v.clip) {
    cairo_new_path(cr);
    v.clip->append_path(cr, size);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_clip(cr);
  }
  const bool group = opacity < 1;
  if (group) {
    // A group is as large as its clip: bound it by what the subtree draws.
    if (auto b = subtree_bounds(v, 0)) {
      cairo_rectangle(cr, b->x1 - 1, b->y1 - 1, b->x2 - b->x1 + 2, b->y2 - b->y1 + 2);
      cairo_clip(cr);
    }
    cairo_push_group(cr);
  }
  if (const auto* sprite = dynamic_cast<const SpriteVisual*>(&v)) {
    if (sprite->shadow) paint_shadow(cr, *sprite->shadow, size);
    if (sprite->brush && size.x > 0 && size.y > 0) {
      cairo_save(cr);
      if (set_source(cr, *sprite->brush, 0, 0, size.x, size.y)) {
        cairo_rectangle(cr, 0, 0, size.x, size.y);
        cairo_fill(cr);
      }
      cairo_restore(cr);
    }
  }
  if (const auto* shapes = dynamic_cast<const ShapeVisual*>(&v)) {
    for (const auto& s : shapes->shapes) {
      if (s) paint_shape(cr, *s);
    }
  }
  if (v.content) {
    cairo_save(cr);
    v.content(cr, size);
    cairo_restore(cr);
  }
  if (const auto* container = dynamic_cast<const ContainerVisual*>(&v)) {
    for (const auto& child : container->children().items()) paint_visual(cr, *child, true);
  }
  if (group) {
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, opacity);
  }
  cairo_restore(cr);
  --visual_depth_;
}

void Painter::paint_shape(cairo_t* cr, const CompositionShape& s) {
  cairo_save(cr);
  apply(cr, s.transform());
  if (const auto* container = dynamic_cast<const CompositionContainerShape*>(&s)) {
    for (const auto& c : container->shapes) {
      if (c) paint_shape(cr, *c);
    }
  } else if (const auto* sprite = dynamic_cast<const CompositionSpriteShape*>(&s); sprite && sprite->geometry) {
    cairo_new_path(cr);
    sprite->geometry->append_path(cr);
    double x1, y1, x2, y2;
    cairo_path_extents(cr, &x1, &y1, &x2, &y2);
    const bool open_trim = [&] {
      const auto* e = dynamic_cast<const CompositionEllipseGeometry*>(sprite->geometry.get());
      return e && e->trimmed();
    }();
    if (sprite->fill_brush && !open_trim) {
      cairo_save(cr);
      if (set_source(cr, *sprite->fill_brush, x1, y1, x2 - x1, y2 - y1)) {
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        cairo_fill_preserve(cr);
      }
      cairo_restore(cr);
    }
    const double thickness = finite_or_zero(sprite->stroke_thickness());
    if (sprite->stroke_brush && thickness > 0) {
      cairo_save(cr);
      if (set_source(cr, *sprite->stroke_brush, x1, y1, x2 - x1, y2 - y1)) {
        cairo_set_line_width(cr, thickness);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        switch (sprite->stroke_line_join) {
          case CompositionStrokeLineJoin::Round: cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND); break;
          case CompositionStrokeLineJoin::Bevel: cairo_set_line_join(cr, CAIRO_LINE_JOIN_BEVEL); break;
          default: cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER); break;
        }
        cairo_set_miter_limit(cr, std::max(1.0, finite_or_zero(sprite->stroke_miter_limit())));
        cairo_stroke_preserve(cr);
      }
      cairo_restore(cr);
    }
    cairo_new_path(cr);
  }
  cairo_restore(cr);
}

namespace {

// FNV-1a over an image's rows.
std::uint64_t image_hash(cairo_surface_t* image) {
  cairo_surface_flush(image);
  const unsigned char* data = cairo_image_surface_get_data(image);
  const int h = cairo_image_surface_get_height(image), stride = cairo_image_surface_get_stride(image);
  const int row = cairo_image_surface_get_width(image) * 4;
  std::uint64_t hash = 1469598103934665603ull;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < row; ++x) {
      hash ^= data[static_cast<std::size_t>(y) * static_cast<std::size_t>(stride) + static_cast<std::size_t>(x)];
      hash *= 1099511628211ull;
    }
  }
  return hash;
}

}  // namespace

void Painter::paint_shadow(cairo_t* cr, const DropShadow& shadow, Vector2 size) {
  const double sigma = std::max(0.0, finite_or_zero(shadow.blur_radius())) / 3.0;
  const double pad = std::ceil(3 * sigma) + 1;
  const double w = size.x + 2 * pad, h = size.y + 2 * pad;
  if (size.x <= 0 || size.y <= 0) return;
  // A masked cast is drawn first to tell whether it changed; a plain one is
  // the sprite's rectangle, told by its size alone.
  CairoSurfaceHolder mask;
  std::uint64_t hash = 0;
  if (shadow.mask) {
    mask = make_image(w, h, scale_);
    CairoHolder mc(cairo_create(mask.get()));
    cairo_translate(mc.get(), pad, pad);
    if (set_source(mc.get(), *shadow.mask, 0, 0, size.x, size.y)) {
      cairo_rectangle(mc.get(), 0, 0, size.x, size.y);
      cairo_fill(mc.get());
    }
    hash = image_hash(mask.get());
  }
  DropShadow::CachedCast& cached = shadow.cached_cast;
  if (!(cached.blurred && cached.width == size.x && cached.height == size.y && cached.sigma == sigma &&
        cached.scale == scale_ && cached.mask_hash == hash)) {
    if (!mask) {
      mask = make_image(w, h, scale_);
      CairoHolder mc(cairo_create(mask.get()));
      cairo_set_source_rgba(mc.get(), 0, 0, 0, 1);
      cairo_rectangle(mc.get(), pad, pad, size.x, size.y);
      cairo_fill(mc.get());
    }
    gaussian_blur(mask.get(), sigma * scale_, EffectBorderMode::Soft);
    cairo_surface_t* blurred = mask.s;
    mask.s = nullptr;
    cached = {size.x, size.y, sigma, scale_, hash, std::shared_ptr<cairo_surface_t>(blurred, cairo_surface_destroy)};
    ++shadow.casts_blurred;
  }
  const Vector3 off = shadow.offset();
  cairo_save(cr);
  set_color(cr, shadow.color(), shadow.opacity());
  cairo_mask_surface(cr, cached.blurred.get(), finite_or_zero(off.x) - pad, finite_or_zero(off.y) - pad);
  cairo_restore(cr);
}

bool Painter::set_source(cairo_t* cr, const CompositionBrush& brush, double x, double y, double w, double h) {
  if (const auto* c = dynamic_cast<const CompositionColorBrush*>(&brush)) {
    set_color(cr, c->color());
    return true;
  }
  if (const auto* g = dynamic_cast<const CompositionLinearGradientBrush*>(&brush)) {
    Vector2 a = g->start_point(), b = g->end_point();
    if (g->mapping_mode == CompositionMappingMode::Relative) {
      a = {x + a.x * w, y + a.y * h};
      b = {x + b.x * w, y + b.y * h};
    }
    cairo_pattern_t* p = cairo_pattern_create_linear(finite_or_zero(a.x), finite_or_zero(a.y), finite_or_zero(b.x),
                                                     finite_or_zero(b.y));
    for (const auto& s : g->color_stops) {
      cairo_pattern_add_color_stop_rgba(p, std::clamp(finite_or_zero(s.offset), 0.0, 1.0), s.color.r / 255.0,
                                        s.color.g / 255.0, s.color.b / 255.0, s.color.a / 255.0);
    }
    cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
    cairo_set_source(cr, p);
    cairo_pattern_destroy(p);
    return true;
  }
  if (const auto* sb = dynamic_cast<const CompositionSurfaceBrush*>(&brush)) {
    CairoSurfaceHolder owned;
    cairo_surface_t* img = nullptr;
    if (const auto* d = dynamic_cast<const CompositionDrawingSurface*>(sb->surface.get())) {
      img = d->image();
    } else if (const auto* vs = dynamic_cast<const CompositionVisualSurface*>(sb->surface.get())) {
      owned = render_visual_surface(*vs, scale_);
      img = owned.get();
    }
    if (!img) return false;
    double dsx = 1, dsy = 1;
    cairo_surface_get_device_scale(img, &dsx, &dsy);
    const double iw = cairo_image_surface_get_width(img) / dsx, ih = cairo_image_surface_get_height(img) / dsy;
    if (iw <= 0 || ih <= 0) return false;
    double kx = 1, ky = 1;
    switch (sb->stretch) {
      case CompositionStretch::None: break;
      case CompositionStretch::Fill: kx = w / iw, ky = h / ih; break;
      case CompositionStretch::Uniform: kx = ky = std::min(w / iw, h / ih); break;
      case CompositionStretch::UniformToFill: kx = ky = std::max(w / iw, h / ih); break;
    }
    kx = finite_or_zero(kx) > 0 ? kx : 1e-6;
    ky = finite_or_zero(ky) > 0 ? ky : 1e-6;
    const Vector2 off = sb->offset();
    double ox = x + finite_or_zero(off.x), oy = y + finite_or_zero(off.y);
    if (sb->stretch == CompositionStretch::Uniform || sb->stretch == CompositionStretch::UniformToFill) {
      ox += (w - iw * kx) / 2;
      oy += (h - ih * ky) / 2;
    }
    cairo_pattern_t* p = cairo_pattern_create_for_surface(img);
    cairo_matrix_t m;
    cairo_matrix_init(&m, kx, 0, 0, ky, ox, oy);
    cairo_matrix_invert(&m);
    cairo_pattern_set_matrix(p, &m);
    cairo_pattern_set_filter(p, CAIRO_FILTER_GOOD);
    cairo_set_source(cr, p);
    cairo_pattern_destroy(p);
    return true;
  }
  // Masks, effects and backdrops are pictures made for the box.
  CairoSurfaceHolder img = brush_image(cr, brush, w, h);
  if (!img) return false;
  cairo_set_source_surface(cr, img.get(), x, y);
  return true;
}

CairoSurfaceHolder Painter::brush_image(cairo_t* cr, const CompositionBrush& brush, double w, double h) {
  w = std::max(0.0, finite_or_zero(w));
  h = std::max(0.0, finite_or_zero(h));
  if (const auto* e = dynamic_cast<const CompositionEffectBrush*>(&brush)) {
    return effect_image(cr, *e, e->effect(), w, h, 0);
  }
  CairoSurfaceHolder img = make_image(w, h, scale_);
  CairoHolder ic(cairo_create(img.get()));
  if (const auto* m = dynamic_cast<const CompositionMaskBrush*>(&brush)) {
    if (!m->source || !m->mask) return img;
    CairoSurfaceHolder src = brush_image(cr, *m->source, w, h);
    CairoSurfaceHolder mask = brush_image(cr, *m->mask, w, h);
    cairo_set_source_surface(ic.get(), src.get(), 0, 0);
    cairo_mask_surface(ic.get(), mask.get(), 0, 0);
    return img;
  }
  if (dynamic_cast<const CompositionBackdropBrush*>(&brush)) {
    // The pixels already painted on the current target under the box.
    cairo_surface_t* target = cairo_get_group_target(cr);
    cairo_surface_flush(target);
    cairo_matrix_t ctm;
    cairo_get_matrix(cr, &ctm);
    cairo_pattern_t* p = cairo_pattern_create_for_surface(target);
    cairo_matrix_t inv = ctm;
    // The pattern maps the box's space into the target's: the inverse is
    // what Cairo wants (pattern space from user space).
    cairo_pattern_set_matrix(p, &inv);
    cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
    cairo_set_source(ic.get(), p);
    cairo_paint(ic.get());
    cairo_pattern_destroy(p);
    return img;
  }
  if (set_source(ic.get(), brush, 0, 0, w, h)) {
    cairo_rectangle(ic.get(), 0, 0, w, h);
    cairo_fill(ic.get());
  }
  return img;
}

CairoSurfaceHolder Painter::effect_image(cairo_t* cr, const CompositionEffectBrush& brush, const EffectDescription& e,
                                         double w, double h, int depth) {
  if (depth > kMaxTreeDepth) return make_image(w, h, scale_);
  switch (e.kind) {
    case EffectDescription::Kind::SourceParameter: {
      auto b = brush.source_parameter(e.name);
      if (!b) return make_image(w, h, scale_);
      return brush_image(cr, *b, w, h);
    }
    case EffectDescription::Kind::GaussianBlur: {
      if (e.sources.empty() || !e.sources[0]) return make_image(w, h, scale_);
      CairoSurfaceHolder img = effect_image(cr, brush, *e.sources[0], w, h, depth + 1);
      gaussian_blur(img.get(), brush.blur_amount(e) * scale_, e.border_mode);
      return img;
    }
    case EffectDescription::Kind::AlphaMask: {
      CairoSurfaceHolder out = make_image(w, h, scale_);
      if (e.sources.size() < 2 || !e.sources[0] || !e.sources[1]) return out;
      CairoSurfaceHolder src = effect_image(cr, brush, *e.sources[0], w, h, depth + 1);
      CairoSurfaceHolder mask = effect_image(cr, brush, *e.sources[1], w, h, depth + 1);
      CairoHolder oc(cairo_create(out.get()));
      cairo_set_source_surface(oc.get(), src.get(), 0, 0);
      cairo_mask_surface(oc.get(), mask.get(), 0, 0);
      return out;
    }
    case EffectDescription::Kind::Composite: {
      CairoSurfaceHolder out = make_image(w, h, scale_);
      CairoHolder oc(cairo_create(out.get()));
      bool first = true;
      for (const auto& s : e.sources) {
        if (!s) continue;
        CairoSurfaceHolder img = effect_image(cr, brush, *s, w, h, depth + 1);
        cairo_set_operator(oc.get(), first || e.mode == CompositeMode::SourceOver ? CAIRO_OPERATOR_OVER
                                                                                   : CAIRO_OPERATOR_OUT);
        cairo_set_source_surface(oc.get(), img.get(), 0, 0);
        cairo_paint(oc.get());
        first = false;
      }
      return out;
    }
  }
  return make_image(w, h, scale_);
}

CairoSurfaceHolder Painter::render_offscreen(const Visual& v, Vector2 offset, Vector2 size, double scale) {
  CairoSurfaceHolder img = make_image(size.x, size.y, scale);
  CairoHolder ic(cairo_create(img.get()));
  const double saved = scale_;
  scale_ = scale;
  cairo_translate(ic.get(), -finite_or_zero(offset.x), -finite_or_zero(offset.y));
  paint_visual(ic.get(), v, false);
  scale_ = saved;
  return img;
}

CairoSurfaceHolder Painter::render_visual_surface(const CompositionVisualSurface& s, double scale) {
  if (!s.source_visual) return make_image(1, 1, scale);
  Vector2 size = s.source_size();
  if (!(size.x > 0) || !(size.y > 0)) size = s.source_visual->size();
  if (visual_depth_ > 16) return make_image(size.x, size.y, scale);
  return render_offscreen(*s.source_visual, s.source_offset(), size, scale);
}

}  // namespace tavrin::platform::composition
