#pragma once

// The figure renderer's placeholder pictures: the still picture of a figure
// that has no glyph assigned yet, a soft round disc drawn in code, and the
// renderer's cache of them, one picture per edge length, shared by every
// caller and never dropped.
//
// Any thread: the cache takes its own lock and makes a missing picture while
// it holds it.

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace tavrin::vesk_render {

// A square RGBA picture, rows from the top, colour premultiplied by alpha.
struct StillPicture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
  friend bool operator==(const StillPicture&, const StillPicture&) = default;
};

// The edge a placeholder of `pixels` is drawn at: the pixels rounded up to a
// multiple of 16, at least 16; above 4294967280 it is 4294967280.
[[nodiscard]] std::uint32_t placeholder_edge(std::uint32_t pixels);

// The placeholder picture drawn at `placeholder_edge(pixels)`. A picture too
// large for the process's memory ends the process.
[[nodiscard]] StillPicture unassigned_image(std::uint32_t pixels);

// The renderer's placeholder cache.
class PlaceholderPictures {
 public:
  // The shared picture of the edge's key; made on the first ask.
  [[nodiscard]] std::shared_ptr<const StillPicture> unassigned_picture(std::uint32_t pixels);

 private:
  std::mutex mutex_;
  std::unordered_map<std::uint32_t, std::shared_ptr<const StillPicture>> pictures_;
};

// The placeholder still of the figure that belongs to no window, as the
// desktop asks for it without a session: from the process's one cache.
// TODO: the renderer's own cache serves once the figure renderer starts
// with its data files; until then the process keeps one cache.
[[nodiscard]] std::shared_ptr<const StillPicture> unassigned_still(std::uint32_t pixels);

}  // namespace tavrin::vesk_render
