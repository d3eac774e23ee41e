#include "native/boundary/agent_page_picture_host.h"

namespace tavrin::boundary {

void AgentPagePictureHost::stand(std::uint64_t number, std::shared_ptr<const app_core::AgentPagePictureSet> set,
                                 std::optional<std::string> control_path) {
  // The earlier page's stands go with it; the new page's stand as wanted.
  pages_[number] = Page{std::move(set), std::move(control_path), {}};
}

void AgentPagePictureHost::let_go(std::uint64_t number) { pages_.erase(number); }

const AgentPagePictureHost::Stood* AgentPagePictureHost::stood_at(std::uint64_t number,
                                                                 const drawing_wire::PagePicturePlace& place) {
  const auto page = pages_.find(number);
  if (page == pages_.end() || !page->second.set) return nullptr;
  const PlaceKey key{place.block, place.item};
  auto& stands = page->second.stands;
  if (const auto found = stands.find(key); found != stands.end()) return &found->second;
  auto address = page->second.set->address_at(place);
  if (!address) return nullptr;
  auto stand = page->second.set->picture(*address, place.block, place.item);
  return &stands.emplace(key, Stood{std::move(*address), std::move(stand)}).first->second;
}

void AgentPagePictureHost::wanted(std::uint64_t number, const drawing_wire::PagePicturePlace& place) {
  (void)stood_at(number, place);
}

std::optional<app_binding::FilePicture> AgentPagePictureHost::ready_picture(
    std::uint64_t number, const drawing_wire::PagePicturePlace& place) {
  const Stood* stood = stood_at(number, place);
  if (stood == nullptr || !stood->stand) return std::nullopt;
  if (stood->stand->watch()->read().value != app_binding::StandWatch::kAvailable) return std::nullopt;
  return stood->stand->picture_file(stood->address);
}

void AgentPagePictureHost::unreadable(std::uint64_t number, const drawing_wire::PagePicturePlace& place) {
  const auto page = pages_.find(number);
  if (page == pages_.end()) return;
  page->second.stands.erase(PlaceKey{place.block, place.item});
}

std::optional<std::string> AgentPagePictureHost::control_path(std::uint64_t number) const {
  const auto page = pages_.find(number);
  if (page == pages_.end()) return std::nullopt;
  return page->second.control_path.value_or(std::string());
}

}  // namespace tavrin::boundary
