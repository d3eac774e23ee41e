#pragma once

// The one text composer: measuring and painting share one PangoCairo
// context of our own (96 dpi, hint metrics off, no hinting, unrounded glyph
// positions), so a measured width never changes with the display scale and
// what was measured is what is drawn. Fonts come from the project
// fontconfig file (fonts.conf beside this header, or TAVRIN_FONTS_CONF).
//
// Drawing thread only.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/composition/values.h"

using cairo_t = struct _cairo;
using PangoLayout = struct _PangoLayout;
using PangoContext = struct _PangoContext;

namespace tavrin::platform::text {

using composition::Color;
using composition::Vector2;

enum class TextAlignment { Left, Center, Right };

struct TextFormat {
  std::string family = "Noto Sans KR";
  double size = 14;
  int weight = 400;
  bool italic = false;
  double line_height = 0;       // absolute line height; 0 keeps the natural one
  int character_spacing = 0;    // thousandths of an em
  int max_lines = 0;            // 0: no limit
  bool wrap = true;
  bool trim = false;            // an end ellipsis where the text is cut
  bool tabular_digits = false;
  TextAlignment alignment = TextAlignment::Left;
};

// Formatting of a byte range of the text; unset fields keep the format's.
struct TextSpan {
  std::size_t start = 0, end = 0;  // UTF-8 byte offsets
  std::optional<std::string> family;
  std::optional<double> size;
  std::optional<int> weight;
  std::optional<bool> italic;
  std::optional<Color> foreground;
  bool underline = false;
  bool strikethrough = false;
  bool tabular_digits = false;  // digits of one width in this range
};

// The text as valid UTF-8: invalid bytes become replacement marks, as the
// composer draws them.
[[nodiscard]] std::string valid_utf8(std::string_view text);

// Offsets into a valid UTF-8 text counted in UTF-16 code units (as peers
// count them) mapped to byte offsets and back. The table holds one entry
// per run of characters of the same width, so ASCII or Hangul stretches
// cost one entry each.
class Utf16Offsets {
 public:
  Utf16Offsets() = default;
  explicit Utf16Offsets(std::string_view utf8);
  // The byte where the character holding UTF-16 unit `unit` starts (the
  // second half of a surrogate pair maps to its character); the text's
  // length from its end on.
  [[nodiscard]] std::size_t byte_of(std::size_t unit) const;
  // The UTF-16 unit where the character holding `byte` starts; the unit
  // count from the end on.
  [[nodiscard]] std::size_t unit_of(std::size_t byte) const;
  [[nodiscard]] std::size_t units() const { return units_; }
  [[nodiscard]] std::size_t bytes() const { return bytes_; }
  [[nodiscard]] std::size_t runs() const { return runs_.size(); }
  // Spans counted in UTF-16 units turned into byte spans.
  [[nodiscard]] std::vector<TextSpan> to_bytes(std::vector<TextSpan> spans) const;

 private:
  struct Run {
    std::size_t unit = 0, byte = 0;  // where the run starts
    std::uint8_t bytes_per_char = 1, units_per_char = 1;
  };
  std::vector<Run> runs_;
  std::size_t units_ = 0, bytes_ = 0;
};

struct TextRect {
  double x = 0, y = 0, width = 0, height = 0;
};

// A composed text: its size, lines, character rectangles, and painting.
class TextLayout {
 public:
  TextLayout() = default;
  explicit TextLayout(PangoLayout* layout) : layout_(layout) {}  // takes the reference
  TextLayout(TextLayout&& o) noexcept : layout_(o.layout_) { o.layout_ = nullptr; }
  TextLayout& operator=(TextLayout&& o) noexcept;
  TextLayout(const TextLayout&) = delete;
  TextLayout& operator=(const TextLayout&) = delete;
  ~TextLayout();

  // Logical extents in layout units.
  [[nodiscard]] Vector2 size() const;
  [[nodiscard]] int line_count() const;
  [[nodiscard]] bool is_ellipsized() const;
  // The rectangle of the character at UTF-8 byte `index`.
  [[nodiscard]] TextRect character_rect(std::size_t index) const;
  // The byte index under a point (the nearest character).
  [[nodiscard]] std::size_t index_at(double x, double y) const;
  // Paints at (x, y) in `foreground` (spans may override it).
  void draw(cairo_t* cr, double x, double y, Color foreground) const;
  [[nodiscard]] PangoLayout* get() const { return layout_; }

 private:
  PangoLayout* layout_ = nullptr;
};

class TextComposer {
 public:
  // The composer of the drawing thread, made on first use.
  static TextComposer& shared();

  TextComposer();
  ~TextComposer();
  TextComposer(const TextComposer&) = delete;
  TextComposer& operator=(const TextComposer&) = delete;

  // Lays `text` out at most `max_width` wide (≤ 0 or infinite: no limit).
  [[nodiscard]] TextLayout compose(std::string_view text, const TextFormat& format, double max_width,
                                   const std::vector<TextSpan>& spans = {}) const;
  [[nodiscard]] PangoContext* context() const { return context_; }
  // The family fontconfig resolves a requested family to ("Noto Sans").
  [[nodiscard]] std::string resolved_family(const std::string& family, std::string_view sample = "A") const;

 private:
  PangoContext* context_ = nullptr;
  void* font_map_ = nullptr;
};

}  // namespace tavrin::platform::text
