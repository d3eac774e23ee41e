#pragma once

// Pixel comparison of two ARGB32 pictures for golden and screenshot tests,
// and the folder of committed golden pictures.

#include <cstdlib>
#include <string>

#include <cairo.h>

namespace tavrin::platform::testing {

struct ImageDifference {
  bool same_size = false;
  int max_channel = 0;     // the largest difference of one channel
  double mean_channel = 0; // over every channel of every pixel
  long pixels_over = 0;    // pixels with a channel differing by more than the tolerance
  long pixels = 0;
};

inline ImageDifference compare_images(cairo_surface_t* a, cairo_surface_t* b, int tolerance) {
  ImageDifference d;
  cairo_surface_flush(a);
  cairo_surface_flush(b);
  const int w = cairo_image_surface_get_width(a), h = cairo_image_surface_get_height(a);
  if (w != cairo_image_surface_get_width(b) || h != cairo_image_surface_get_height(b)) return d;
  d.same_size = true;
  d.pixels = static_cast<long>(w) * h;
  const unsigned char* pa = cairo_image_surface_get_data(a);
  const unsigned char* pb = cairo_image_surface_get_data(b);
  const int sa = cairo_image_surface_get_stride(a), sb = cairo_image_surface_get_stride(b);
  const bool alpha_a = cairo_image_surface_get_format(a) == CAIRO_FORMAT_ARGB32;
  const bool alpha_b = cairo_image_surface_get_format(b) == CAIRO_FORMAT_ARGB32;
  double sum = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      int worst = 0;
      for (int c = 0; c < 4; ++c) {
        int va = pa[y * sa + x * 4 + c], vb = pb[y * sb + x * 4 + c];
        if (c == 3) {
          if (!alpha_a) va = 255;
          if (!alpha_b) vb = 255;
        }
        const int diff = va > vb ? va - vb : vb - va;
        sum += diff;
        if (diff > worst) worst = diff;
      }
      if (worst > d.max_channel) d.max_channel = worst;
      if (worst > tolerance) ++d.pixels_over;
    }
  }
  d.mean_channel = sum / (4.0 * static_cast<double>(d.pixels));
  return d;
}

// The source tree (ctest sets TAVRIN_SOURCE_DIR).
inline std::string source_dir() {
  const char* s = std::getenv("TAVRIN_SOURCE_DIR");
  return s ? s : ".";
}

inline std::string golden_path(const std::string& name) {
  return source_dir() + "/platform/hosts/testdata/golden/" + name + ".png";
}

// TAVRIN_UPDATE_GOLDENS=1 writes the goldens instead of comparing.
inline bool updating_goldens() {
  const char* s = std::getenv("TAVRIN_UPDATE_GOLDENS");
  return s && std::string(s) == "1";
}

}  // namespace tavrin::platform::testing
