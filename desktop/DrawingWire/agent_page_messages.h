#pragma once

// The desktop-to-core messages of an agent page's pictures and item controls:
// standing the page's pictures under a number, asking or wanting each picture
// by its place, telling of a picture that could not be decoded, letting the
// pictures go, and the press of a part of an item's control. Written through a
// `ToCoreWriter`.

#include <cstdint>
#include <optional>
#include <string_view>

#include "desktop/DrawingWire/pictures.h"
#include "desktop/DrawingWire/to_core_writer.h"

namespace tavrin::desktop::drawing_wire {

enum class PageControlPartCase : std::uint8_t { Toggle, StepDown, StepUp, Option, Star };

// The part of an item's control that the user pressed: `index` is the option
// pressed (for Option), `step` the rating a star gives, 1 to 255 (for Star).
struct PageControlPart {
  PageControlPartCase which{};
  std::uint32_t index = 0;
  std::uint8_t step = 0;
  bool operator==(const PageControlPart&) const = default;

  // The star behind a zero-based star index; none beyond the 255th star.
  static std::optional<PageControlPart> star_behind(std::uint32_t index) {
    if (index > 254) return std::nullopt;
    return PageControlPart{PageControlPartCase::Star, 0, static_cast<std::uint8_t>(index + 1)};
  }
};

class AgentPageMessages {
 public:
  explicit AgentPageMessages(ToCoreWriter& writer) : writer_(writer) {}

  // Nothing is written when the blocks nest deeper than the format allows;
  // the buffer then keeps its previous message.
  std::optional<ToldMessage> try_pictures_stood(AgentPagePicturesNumber pictures, const WrittenJson& blocks,
                                                const std::optional<std::string>& control_path);  // 178
  ToldMessage pictures_let_go(AgentPagePicturesNumber pictures);                                   // 179
  ToldMessage picture_wanted(AgentPagePicturesNumber pictures, const PagePicturePlace& place);    // 180
  AskedMessage<std::optional<ImagePicture>> picture(AgentPagePicturesNumber pictures,
                                                    const PagePicturePlace& place);               // 181
  ToldMessage picture_unreadable(AgentPagePicturesNumber pictures, const PagePicturePlace& place);  // 182
  ToldMessage control_press(AgentPagePicturesNumber pictures, std::string_view item,
                            const PageControlPart& part);                                         // 191

 private:
  void begin_place(std::uint64_t kind, AgentPagePicturesNumber pictures, const PagePicturePlace& place);
  DrawingWireBuffer& out() { return writer_.buffer(); }
  std::span<const std::uint8_t> written() { return writer_.buffer().written(); }

  ToCoreWriter& writer_;
};

}  // namespace tavrin::desktop::drawing_wire
