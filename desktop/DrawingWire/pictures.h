#pragma once

// Pictures the core answers: an image asked for by its hold or by a chat or
// page place (a file the core keeps, or the encoded bytes), pixel sides, and
// the answers about an agent page's pictures (kind 62). Each record is an
// immutable value, equal when its members are equal.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "desktop/DrawingWire/drawing_wire_reader.h"
#include "desktop/DrawingWire/wire_records.h"

namespace tavrin::desktop::drawing_wire {

struct PictureNumberTag { static constexpr const char* name = "PictureNumber"; };
struct PictureHoldTag { static constexpr const char* name = "PictureHold"; };
struct AgentPagePicturesNumberTag { static constexpr const char* name = "AgentPagePicturesNumber"; };
using PictureNumber = WireNumber<PictureNumberTag>;
using PictureHold = WireNumber<PictureHoldTag>;  // never 0
using AgentPagePicturesNumber = WireNumber<AgentPagePicturesNumberTag>;

enum class PictureFormat : std::uint8_t { Png, Jpeg, Gif };
struct PictureFile {
  std::string path;  // kept by the core while the hold stands
  PictureHold hold;
  bool operator==(const PictureFile&) const = default;
};
struct PictureEncoded {
  std::vector<std::uint8_t> bytes;  // copied out of the batch
  bool operator==(const PictureEncoded&) const = default;
};
using PictureContent = std::variant<PictureFile, PictureEncoded>;
struct ImagePicture {
  PictureFormat format{};
  PictureContent content;
  bool operator==(const ImagePicture&) const = default;
};

// Where a picture stands on an agent page: the block's index and, for an
// item of a collection, the item's index.
struct PagePicturePlace {
  std::uint32_t block = 0;
  std::optional<std::uint32_t> item;
  bool operator==(const PagePicturePlace&) const = default;
};
enum class PagePictureAnswer : std::uint8_t { Stands, Absent };

namespace decode {
std::optional<std::uint32_t> optional_pixels(DrawingWireReader& reader);
std::uint32_t pixels(DrawingWireReader& reader);
std::optional<ImagePicture> optional_picture(DrawingWireReader& reader);
PictureContent picture_content(DrawingWireReader& reader);
PagePicturePlace page_picture_place(DrawingWireReader& reader);
PagePictureAnswer page_picture_answer(DrawingWireReader& reader);
}  // namespace decode

}  // namespace tavrin::desktop::drawing_wire
