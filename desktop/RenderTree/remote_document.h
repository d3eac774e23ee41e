#pragma once

// Fits a remote document (a web page in a pane of its own) into the box its
// pane offers: laid out at its own size when it asks for one, scaled down
// (never up) until it fits, and centred; without a size it fills the box.

#include <optional>

namespace tavrin::desktop::render_tree {

struct RemoteDocumentSize {
  double width = 0, height = 0;  // finite and above 0
  bool operator==(const RemoteDocumentSize&) const = default;

  // None when either number is not finite or not above 0.
  static std::optional<RemoteDocumentSize> of(double width, double height);
};

struct RemoteDocumentPlace {
  double scale = 1;             // applied on both axes
  double width = 0, height = 0;  // the size the document is laid out at
  double left = 0, top = 0;      // the offset of the scaled document in the box
  bool operator==(const RemoteDocumentPlace&) const = default;

  // A NaN box gives a NaN scale, which the caller must not draw with.
  static RemoteDocumentPlace of(double box_width, double box_height, const std::optional<RemoteDocumentSize>& size);
};

}  // namespace tavrin::desktop::render_tree
