#include "core/app-binding/app_core/agent_page_picture_set.h"

#include <algorithm>

#include "core/app-binding/drawing_wire/page_block_reading.h"
#include "core/app-binding/picture_store.h"

namespace tavrin::app_core {

AgentPagePictureSet::AgentPagePictureSet(const json::JsonValue& blocks, std::weak_ptr<app_binding::PictureStore> store)
    : store_(std::move(store)) {
  // Pictures are listed apart from the controls' stored values: a page's
  // places do not move when a control changes.
  for (auto& entry : drawing_wire::page_reading::pictures(blocks, {})) {
    places_[std::move(entry.media)].push_back(entry.place);
    ++count_;
  }
}

std::shared_ptr<app_binding::AgentPageStand> AgentPagePictureSet::picture(const std::string& key, std::uint32_t block,
                                                                          std::optional<std::uint32_t> item) const {
  const auto found = places_.find(key);
  if (found != places_.end() &&
      std::find(found->second.begin(), found->second.end(), drawing_wire::PagePicturePlace{block, item}) !=
          found->second.end()) {
    return app_binding::PictureStore::stand_pictures(store_, key);
  }
  return std::make_shared<app_binding::AgentPageStand>();
}

std::optional<std::string> AgentPagePictureSet::address_at(const drawing_wire::PagePicturePlace& place) const {
  for (const auto& [address, places] : places_) {
    if (std::find(places.begin(), places.end(), place) != places.end()) return address;
  }
  return std::nullopt;
}

}  // namespace tavrin::app_core
