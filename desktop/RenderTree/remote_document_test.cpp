#include "desktop/RenderTree/remote_document.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tavrin::desktop::render_tree {
namespace {

TEST(RemoteDocument, SizesAreFiniteAndPositive) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(RemoteDocumentSize::of(800, 600), (RemoteDocumentSize{800, 600}));
  const std::pair<double, double> refused[] = {{0.0, 600.0}, {800.0, -1.0}, {inf, 600.0}, {NAN, 600.0}, {800.0, NAN}};
  for (auto [w, h] : refused) {
    EXPECT_EQ(RemoteDocumentSize::of(w, h), std::nullopt) << w << " x " << h;
  }
}

TEST(RemoteDocument, PlacesScaleDownAndCentre) {
  EXPECT_EQ(RemoteDocumentPlace::of(400, 600, RemoteDocumentSize{800, 600}), (RemoteDocumentPlace{0.5, 800, 600, 0, 150}));
  EXPECT_EQ(RemoteDocumentPlace::of(1000, 700, RemoteDocumentSize{800, 600}), (RemoteDocumentPlace{1, 800, 600, 100, 50}));
  EXPECT_EQ(RemoteDocumentPlace::of(400, 300, std::nullopt), (RemoteDocumentPlace{1, 400, 300, 0, 0}));
  EXPECT_EQ(RemoteDocumentPlace::of(-10, 300, RemoteDocumentSize{100, 100}).scale, 0);
  EXPECT_TRUE(std::isnan(RemoteDocumentPlace::of(NAN, 300, RemoteDocumentSize{100, 100}).scale));
}

}  // namespace
}  // namespace tavrin::desktop::render_tree
