// Splits arbitrary bytes into several render updates and applies them in turn
// to one mirror, then walks and releases what stands. Faults are outcomes; a
// crash, a leak or a broken invariant is the failure this looks for.

#include <cstdint>
#include <cstdlib>
#include <span>

#include "desktop/RenderTree/render_mirror.h"

using namespace tavrin::desktop::render_tree;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  RenderMirror mirror;
  // Each update is preceded by one length byte.
  std::size_t at = 0;
  while (at < size) {
    const std::size_t length = data[at++];
    const std::size_t take = length < size - at ? length : size - at;
    auto outcome = mirror.apply(std::span(data + at, take));
    at += take;
    for (const auto& step : outcome.steps) {
      if (const auto* leaving = std::get_if<step::Leaving>(&step)) {
        if (at % 2 == 0) mirror.end_exit(leaving->place, leaving->node);
      }
    }
    for (const auto& fault : outcome.faults) (void)to_string(fault);
  }
  for (const auto& node : mirror.standing_nodes()) {
    if (mirror.members().count(node->id) == 0) std::abort();
  }
  return 0;
}
