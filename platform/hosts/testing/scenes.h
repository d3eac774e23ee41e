#pragma once

// Test scenes that use every visual, geometry, clip, brush, effect,
// animation and element kind of the stand-in. Each builds into an element
// root of 240 × 180 layout units; both hosts' tests draw them.

#include <memory>
#include <string>
#include <vector>

#include "platform/elements/element_root.h"

namespace tavrin::platform::testing {

// "visuals", "shapes", "effects", "elements", "animations".
[[nodiscard]] const std::vector<std::string>& scene_names();

// What a scene keeps alive and what its tests poke at.
struct Scene {
  std::vector<std::shared_ptr<composition::CompositionObject>> objects;
  std::shared_ptr<elements::UIElement> content;
  // Counters the scene's handlers move (clicks, keys).
  int clicks = 0;
  int keys = 0;
  int last_key = 0;
};

// Builds `name` into `root`; unknown names build an empty panel.
[[nodiscard]] std::unique_ptr<Scene> build_scene(const std::string& name, elements::ElementRoot& root);

// An 8 × 8 black and white checker of 4-pixel cells.
[[nodiscard]] composition::CairoSurfaceHolder checker_picture();

}  // namespace tavrin::platform::testing
