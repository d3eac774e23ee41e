#pragma once

// The pictures of the agent pages the desktop stands, each under the number
// the desktop chose for it (counting up from 1). A page's set comes from the
// app core when the page stands; the host keeps it, with the page's control
// path, until the desktop lets the page go. A wanted picture is stood in the
// picture store at its place and stays stood until the page goes, the desktop
// could not read it, or the page stands afresh under the same number.
//
// Called on the thread that runs the session's sends only.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/app-binding/agent_page_pictures.h"
#include "core/app-binding/app_core/agent_page_picture_set.h"
#include "core/app-binding/drawing_wire/agent_page_messages.h"

namespace tavrin::boundary {

class AgentPagePictureHost {
 public:
  // Keeps `set` under `number` with the page's control path (none when the
  // page has none), replacing whatever stood there: the earlier page's
  // stands are let go.
  void stand(std::uint64_t number, std::shared_ptr<const app_core::AgentPagePictureSet> set,
             std::optional<std::string> control_path);
  // Lets the page under `number` go with its stands; a number not held is
  // nothing to let go.
  void let_go(std::uint64_t number);
  // Stands the picture at `place` when the page under `number` names one
  // there; nothing otherwise, or when it is stood already.
  void wanted(std::uint64_t number, const drawing_wire::PagePicturePlace& place);
  // The file of the picture at `place` once its page can be read: stands it
  // first when it was not wanted yet. None while it is pending or absent,
  // or when the page names no picture there.
  [[nodiscard]] std::optional<app_binding::FilePicture> ready_picture(std::uint64_t number,
                                                                      const drawing_wire::PagePicturePlace& place);
  // The desktop could not read the picture at `place`: its stand is let go,
  // so that wanting it again stands it afresh.
  void unreadable(std::uint64_t number, const drawing_wire::PagePicturePlace& place);

  // The control path of the page under `number` (empty when the page has
  // none), or none when no page stands under it.
  [[nodiscard]] std::optional<std::string> control_path(std::uint64_t number) const;
  [[nodiscard]] std::size_t pages() const { return pages_.size(); }

 private:
  using PlaceKey = std::pair<std::uint32_t, std::optional<std::uint32_t>>;
  struct Stood {
    std::string address;
    std::shared_ptr<app_binding::AgentPageStand> stand;
  };
  struct Page {
    std::shared_ptr<const app_core::AgentPagePictureSet> set;
    std::optional<std::string> control_path;
    std::map<PlaceKey, Stood> stands;
  };

  // The stand at `place`, made when missing; none when the page under
  // `number` is not held or names no picture there.
  const Stood* stood_at(std::uint64_t number, const drawing_wire::PagePicturePlace& place);

  std::map<std::uint64_t, Page> pages_;
};

}  // namespace tavrin::boundary
