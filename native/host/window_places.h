#pragma once

// The window places store: one kept place per display arrangement, for the
// last 16 arrangements, most recent first, mirrored in the data folder's file
// "window-places" ("tavrin window places 1", then one line per place: the
// arrangement in lower-case hex, left, top, width, height, and 1 or 0 for
// maximized). A file that does not read is logged once and ignored; the next
// settle rewrites it.
//
// Any thread; one mutex; the disk work is the kept file's.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/app-binding/drawing_wire/app_answers.h"
#include "native/host/kept_file.h"

namespace tavrin::native_host {

using WindowPlace = drawing_wire::WindowPlaceAnswer::Place;
using DisplayArrangement = drawing_wire::DisplayArrangement;
using WindowPlaceEntries = std::vector<std::pair<DisplayArrangement, WindowPlace>>;

inline constexpr KeptFileDescription kWindowPlacesFile{"window_places", "tavrin window places 1", 65536};
inline constexpr std::size_t kKeptWindowPlaces = 16;

// The entries of the lines after the first, or the reason of the first fault
// ("line", "bounds", "too_many", "repeated").
[[nodiscard]] Expected<WindowPlaceEntries, std::string> parse_window_places(
    const std::vector<std::string_view>& lines);
// The file's whole text for `entries`.
[[nodiscard]] std::string window_places_text(const WindowPlaceEntries& entries);

class WindowPlaces {
 public:
  [[nodiscard]] static Expected<std::unique_ptr<WindowPlaces>> load(const std::filesystem::path& path);

  [[nodiscard]] std::optional<WindowPlace> place(const DisplayArrangement& arrangement) const;
  void settle(const DisplayArrangement& arrangement, const WindowPlace& place);
  [[nodiscard]] std::shared_ptr<app_core::ThreadEnding> end() { return file_->end(); }

 private:
  WindowPlaces(WindowPlaceEntries entries, std::unique_ptr<KeptFile> file)
      : entries_(std::move(entries)), file_(std::move(file)) {}

  mutable std::mutex mutex_;
  WindowPlaceEntries entries_;  // guarded by mutex_
  std::unique_ptr<KeptFile> file_;
};

}  // namespace tavrin::native_host
