#pragma once

// The pictures of one standing agent page, as the app core lists them when
// the desktop stands the page: every picture address the page's blocks name,
// with the block (and item) place it stands at, and a weak handle to the
// picture store that loads them. The desktop's picture host asks the set for
// the picture at a place; the set hands the address to the store, which
// stands it while the answer is held.
//
// Immutable once made; any thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/app-binding/agent_page_pictures.h"
#include "core/app-binding/drawing_wire/agent_page_messages.h"
#include "core/base/json_value.h"

namespace tavrin::app_binding {
class PictureStore;
}  // namespace tavrin::app_binding

namespace tavrin::app_core {

class AgentPagePictureSet {
 public:
  // Lists the pictures of `blocks` (a page's block array; anything else
  // names none) in block order, and within a collection in item order.
  AgentPagePictureSet(const json::JsonValue& blocks, std::weak_ptr<app_binding::PictureStore> store);

  // The picture `key` at a place: stood in the store when the page names
  // that address at exactly that place (a place with an item matches only
  // that item, one without only the block's own picture). Otherwise, or
  // when the store is gone, detached or the address is no web address, a
  // closed stand, which never gives a picture.
  [[nodiscard]] std::shared_ptr<app_binding::AgentPageStand> picture(const std::string& key, std::uint32_t block,
                                                                     std::optional<std::uint32_t> item) const;

  // The address the page names at a place, if any.
  [[nodiscard]] std::optional<std::string> address_at(const drawing_wire::PagePicturePlace& place) const;
  [[nodiscard]] std::size_t size() const { return count_; }

 private:
  std::unordered_map<std::string, std::vector<drawing_wire::PagePicturePlace>> places_;
  std::size_t count_ = 0;
  std::weak_ptr<app_binding::PictureStore> store_;
};

}  // namespace tavrin::app_core
