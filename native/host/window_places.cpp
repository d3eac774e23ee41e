#include "native/host/window_places.h"

#include <algorithm>

namespace tavrin::native_host {
Expected<std::unique_ptr<WindowPlaces>> WindowPlaces::load(const std::filesystem::path& path) {
  auto entries = read_kept_file<WindowPlaceEntries>(kWindowPlacesFile, path, parse_window_places);
  TAVRIN_TRY_ASSIGN(auto file, KeptFile::start(std::string(kWindowPlacesFile.subject), path));
  return std::unique_ptr<WindowPlaces>(new WindowPlaces(entries.value_or(WindowPlaceEntries{}), std::move(file)));
}

std::optional<WindowPlace> WindowPlaces::place(const DisplayArrangement& arrangement) const {
  std::lock_guard lock(mutex_);
  for (const auto& [kept, place] : entries_) {
    if (kept == arrangement) return place;
  }
  return std::nullopt;
}

void WindowPlaces::settle(const DisplayArrangement& arrangement, const WindowPlace& place) {
  std::lock_guard lock(mutex_);
  if (!entries_.empty() && entries_.front().first == arrangement && entries_.front().second == place) return;
  std::erase_if(entries_, [&](const auto& entry) { return entry.first == arrangement; });
  entries_.emplace(entries_.begin(), arrangement, place);
  if (entries_.size() > kKeptWindowPlaces) entries_.resize(kKeptWindowPlaces);
  file_->replace(window_places_text(entries_));
}

}  // namespace tavrin::native_host
