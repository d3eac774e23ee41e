#include "desktop/RenderTree/remote_document.h"

#include <cmath>

namespace tavrin::desktop::render_tree {

std::optional<RemoteDocumentSize> RemoteDocumentSize::of(double width, double height) {
  // The comparisons are false for NaN, so NaN gives none as well.
  if (!std::isfinite(width) || !std::isfinite(height) || !(width > 0) || !(height > 0)) return std::nullopt;
  return RemoteDocumentSize{width, height};
}

RemoteDocumentPlace RemoteDocumentPlace::of(double box_width, double box_height,
                                            const std::optional<RemoteDocumentSize>& size) {
  if (!size) return RemoteDocumentPlace{1, box_width, box_height, 0, 0};
  const double across = box_width / size->width;
  const double down = box_height / size->height;
  // The smaller ratio, NaN when either is NaN, then held to 0..1 (NaN stays).
  double scale = std::isnan(across) || std::isnan(down) ? NAN : (across < down ? across : down);
  if (scale < 0) scale = 0;
  if (scale > 1) scale = 1;
  RemoteDocumentPlace place;
  place.scale = scale;
  place.width = size->width > 0 ? size->width : 0;
  place.height = size->height > 0 ? size->height : 0;
  place.left = (box_width - size->width * scale) / 2;
  place.top = (box_height - size->height * scale) / 2;
  return place;
}

}  // namespace tavrin::desktop::render_tree
