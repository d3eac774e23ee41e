#include "platform/text/text_composer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include "core/base/diagnostic_log.h"

namespace tavrin::platform::text {

using composition::finite_or_zero;
using composition::saturating_int;

namespace {

int pango_units(double v) { return saturating_int(std::round(finite_or_zero(v) * PANGO_SCALE)); }

std::string config_path() {
  if (const char* p = std::getenv("TAVRIN_FONTS_CONF"); p && *p) return p;
#ifdef TAVRIN_PLATFORM_FONTS_CONF
  return TAVRIN_PLATFORM_FONTS_CONF;
#else
  return {};
#endif
}

std::string symbol_font_dir() {
  if (const char* p = std::getenv("TAVRIN_SYMBOL_FONT_DIR"); p && *p) return p;
#ifdef TAVRIN_PLATFORM_SYMBOL_FONT_DIR
  return TAVRIN_PLATFORM_SYMBOL_FONT_DIR;
#else
  return {};
#endif
}

}  // namespace

TextLayout& TextLayout::operator=(TextLayout&& o) noexcept {
  if (this != &o) {
    if (layout_) g_object_unref(layout_);
    layout_ = o.layout_;
    o.layout_ = nullptr;
  }
  return *this;
}

TextLayout::~TextLayout() {
  if (layout_) g_object_unref(layout_);
}

Vector2 TextLayout::size() const {
  if (!layout_) return {};
  PangoRectangle logical;
  pango_layout_get_extents(layout_, nullptr, &logical);
  return {double(logical.width) / PANGO_SCALE, double(logical.height) / PANGO_SCALE};
}

int TextLayout::line_count() const { return layout_ ? pango_layout_get_line_count(layout_) : 0; }

bool TextLayout::is_ellipsized() const { return layout_ && pango_layout_is_ellipsized(layout_); }

TextRect TextLayout::character_rect(std::size_t index) const {
  if (!layout_) return {};
  const int len = static_cast<int>(std::strlen(pango_layout_get_text(layout_)));
  PangoRectangle r;
  pango_layout_index_to_pos(layout_, std::clamp(static_cast<int>(std::min<std::size_t>(index, 1u << 30)), 0, len), &r);
  return {double(r.x) / PANGO_SCALE, double(r.y) / PANGO_SCALE, double(r.width) / PANGO_SCALE,
          double(r.height) / PANGO_SCALE};
}

std::size_t TextLayout::index_at(double x, double y) const {
  if (!layout_) return 0;
  int index = 0, trailing = 0;
  pango_layout_xy_to_index(layout_, pango_units(x), pango_units(y), &index, &trailing);
  return static_cast<std::size_t>(std::max(0, index));
}

void TextLayout::draw(cairo_t* cr, double x, double y, Color foreground) const {
  if (!layout_) return;
  cairo_save(cr);
  cairo_set_source_rgba(cr, foreground.r / 255.0, foreground.g / 255.0, foreground.b / 255.0, foreground.a / 255.0);
  cairo_move_to(cr, finite_or_zero(x), finite_or_zero(y));
  pango_cairo_show_layout(cr, layout_);
  cairo_restore(cr);
}

TextComposer& TextComposer::shared() {
  static thread_local TextComposer composer;
  return composer;
}

TextComposer::TextComposer() {
  FcConfig* config = FcConfigCreate();
  const std::string path = config_path();
  if (path.empty() || !FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(path.c_str()), FcTrue)) {
    diagnostic_log::log("platform", "text: the project fontconfig file did not load; the system setup is used");
    FcConfigDestroy(config);
    config = FcInitLoadConfigAndFonts();
  } else {
    FcConfigBuildFonts(config);
  }
  const std::string symbols = symbol_font_dir();
  if (!symbols.empty()) FcConfigAppFontAddDir(config, reinterpret_cast<const FcChar8*>(symbols.c_str()));
  PangoFontMap* map = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
  pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(map), config);
  FcConfigDestroy(config);  // the font map holds its own reference
  font_map_ = map;
  context_ = pango_font_map_create_context(map);
  pango_cairo_context_set_resolution(context_, 96.0);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  pango_cairo_context_set_font_options(context_, options);
  cairo_font_options_destroy(options);
  pango_context_set_round_glyph_positions(context_, FALSE);
}

TextComposer::~TextComposer() {
  if (context_) g_object_unref(context_);
  if (font_map_) g_object_unref(static_cast<PangoFontMap*>(font_map_));
}

std::string valid_utf8(std::string_view text) {
  std::string valid(text);
  const gchar* end = nullptr;
  if (!g_utf8_validate(valid.data(), static_cast<gssize>(valid.size()), &end)) {
    gchar* fixed = g_utf8_make_valid(valid.data(), static_cast<gssize>(valid.size()));
    valid = fixed;
    g_free(fixed);
  }
  return valid;
}

Utf16Offsets::Utf16Offsets(std::string_view utf8) {
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    std::uint8_t width = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (i + width > utf8.size()) width = static_cast<std::uint8_t>(utf8.size() - i);  // a cut last character
    const std::uint8_t units = width == 4 ? 2 : 1;
    if (runs_.empty() || runs_.back().bytes_per_char != width || runs_.back().units_per_char != units) {
      runs_.push_back({units_, i, width, units});
    }
    i += width;
    units_ += units;
  }
  bytes_ = utf8.size();
}

std::size_t Utf16Offsets::byte_of(std::size_t unit) const {
  if (unit >= units_) return bytes_;
  auto it = std::upper_bound(runs_.begin(), runs_.end(), unit, [](std::size_t u, const Run& r) { return u < r.unit; });
  const Run& r = *std::prev(it);
  return r.byte + (unit - r.unit) / r.units_per_char * r.bytes_per_char;
}

std::size_t Utf16Offsets::unit_of(std::size_t byte) const {
  if (byte >= bytes_) return units_;
  auto it = std::upper_bound(runs_.begin(), runs_.end(), byte, [](std::size_t b, const Run& r) { return b < r.byte; });
  const Run& r = *std::prev(it);
  return r.unit + (byte - r.byte) / r.bytes_per_char * r.units_per_char;
}

std::vector<TextSpan> Utf16Offsets::to_bytes(std::vector<TextSpan> spans) const {
  for (TextSpan& span : spans) {
    span.start = byte_of(span.start);
    span.end = byte_of(span.end);
  }
  return spans;
}

TextLayout TextComposer::compose(std::string_view text, const TextFormat& format, double max_width,
                                 const std::vector<TextSpan>& spans) const {
  PangoLayout* layout = pango_layout_new(context_);
  // Pango wants valid UTF-8; invalid bytes are drawn as replacement marks.
  const std::string valid = valid_utf8(text);
  pango_layout_set_text(layout, valid.data(), static_cast<int>(valid.size()));

  PangoFontDescription* desc = pango_font_description_new();
  pango_font_description_set_family(desc, format.family.c_str());
  pango_font_description_set_absolute_size(desc, std::max(1, pango_units(format.size)));
  pango_font_description_set_weight(desc, static_cast<PangoWeight>(std::clamp(format.weight, 100, 1000)));
  pango_font_description_set_style(desc, format.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  pango_layout_set_font_description(layout, desc);
  pango_font_description_free(desc);

  PangoAttrList* attrs = pango_attr_list_new();
  if (finite_or_zero(format.line_height) > 0) {
    pango_attr_list_insert(attrs, pango_attr_line_height_new_absolute(pango_units(format.line_height)));
  }
  if (format.character_spacing != 0) {
    pango_attr_list_insert(attrs,
                           pango_attr_letter_spacing_new(pango_units(format.character_spacing / 1000.0 * format.size)));
  }
  if (format.tabular_digits) pango_attr_list_insert(attrs, pango_attr_font_features_new("tnum"));
  for (const TextSpan& s : spans) {
    const auto start = static_cast<guint>(std::min(s.start, valid.size()));
    const auto stop = static_cast<guint>(std::min(s.end, valid.size()));
    if (start >= stop) continue;
    auto add = [&](PangoAttribute* a) {
      a->start_index = start;
      a->end_index = stop;
      pango_attr_list_insert(attrs, a);
    };
    if (s.family) add(pango_attr_family_new(s.family->c_str()));
    if (s.size) add(pango_attr_size_new_absolute(std::max(1, pango_units(*s.size))));
    if (s.weight) add(pango_attr_weight_new(static_cast<PangoWeight>(std::clamp(*s.weight, 100, 1000))));
    if (s.italic) add(pango_attr_style_new(*s.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL));
    if (s.foreground) {
      add(pango_attr_foreground_new(static_cast<guint16>(s.foreground->r * 257), static_cast<guint16>(s.foreground->g * 257),
                                    static_cast<guint16>(s.foreground->b * 257)));
      add(pango_attr_foreground_alpha_new(static_cast<guint16>(std::max(1, s.foreground->a * 257))));
    }
    if (s.underline) add(pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    if (s.strikethrough) add(pango_attr_strikethrough_new(TRUE));
    if (s.tabular_digits) add(pango_attr_font_features_new("tnum"));
  }
  pango_layout_set_attributes(layout, attrs);
  pango_attr_list_unref(attrs);

  const double width = finite_or_zero(max_width);
  const bool limited = width > 0 && width < 1e7;
  if (limited && (format.wrap || format.trim)) pango_layout_set_width(layout, pango_units(width));
  pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  if (!format.wrap) pango_layout_set_height(layout, -1);  // one line
  if (format.trim || format.max_lines > 0 || !format.wrap) {
    pango_layout_set_ellipsize(layout, format.trim ? PANGO_ELLIPSIZE_END : PANGO_ELLIPSIZE_NONE);
  }
  if (format.wrap && format.max_lines > 0) {
    pango_layout_set_height(layout, -std::min(format.max_lines, 100000));
    if (!format.trim) pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
  }
  switch (format.alignment) {
    case TextAlignment::Left: pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT); break;
    case TextAlignment::Center: pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER); break;
    case TextAlignment::Right: pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT); break;
  }
  return TextLayout(layout);
}

std::string TextComposer::resolved_family(const std::string& family, std::string_view sample) const {
  PangoFontDescription* desc = pango_font_description_from_string(family.c_str());
  pango_font_description_set_family(desc, family.c_str());
  pango_font_description_set_absolute_size(desc, 14 * PANGO_SCALE);
  std::string out;
  PangoFontset* set = pango_context_load_fontset(context_, desc, pango_language_get_default());
  if (set) {
    gunichar ch = g_utf8_get_char_validated(sample.data(), static_cast<gssize>(sample.size()));
    if (ch == static_cast<gunichar>(-1) || ch == static_cast<gunichar>(-2)) ch = 'A';
    PangoFont* font = pango_fontset_get_font(set, ch);
    if (font) {
      PangoFontDescription* d = pango_font_describe(font);
      if (const char* f = pango_font_description_get_family(d)) out = f;
      pango_font_description_free(d);
      g_object_unref(font);
    }
    g_object_unref(set);
  }
  pango_font_description_free(desc);
  return out;
}

}  // namespace tavrin::platform::text
