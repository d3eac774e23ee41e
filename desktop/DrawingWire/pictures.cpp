#include "desktop/DrawingWire/pictures.h"

namespace tavrin::desktop::drawing_wire {
namespace decode {

using R = DrawingWireReader;
using P = DrawingWirePlaces;

std::optional<std::uint32_t> optional_pixels(R& reader) {
  if (reader.try_read_null()) return std::nullopt;
  return read::unsigned32(reader);
}

std::uint32_t pixels(R& reader) { return read::unsigned32(reader); }

PictureContent picture_content(R& reader) {
  return read::places(reader, [](P& p, R& r) -> PictureContent {
    p.next(r);
    if (read::case_number(r, 1, "a case of a picture's content") == 1) {
      p.next(r);
      return PictureEncoded{read::owned_bytes(r)};
    }
    PictureFile file;
    file.path = p.read_text(r);
    p.next(r);
    const std::int32_t at = r.position();
    file.hold = PictureHold{read::unsigned64(r)};
    if (file.hold.raw_value == 0) throw R::malformed(at, "a picture's hold, which is never 0");
    return file;
  });
}

std::optional<ImagePicture> optional_picture(R& reader) {
  if (reader.try_read_null()) return std::nullopt;
  return read::places(reader, [](P& p, R& r) {
    ImagePicture picture;
    p.next(r);
    picture.format = read::case_of<PictureFormat>(r, 2, "a case of a picture's format");
    p.next(r);
    picture.content = picture_content(r);
    return picture;
  });
}

PagePicturePlace page_picture_place(R& reader) {
  auto record = DrawingWireRecord::read(reader);
  std::optional<std::uint32_t> block;
  PagePicturePlace place;
  while (auto key = record.try_read_key(reader)) {
    switch (*key) {
      case 0: block = read::unsigned32(reader); break;
      case 1: place.item = read::unsigned32(reader); break;
      default: reader.skip();
    }
  }
  place.block = read::required(block, record.start(), "the key BLOCK of `page_picture_place`");
  return place;
}

PagePictureAnswer page_picture_answer(R& reader) {
  return read::case_of<PagePictureAnswer>(reader, 1, "a case of a page picture's answer");
}

}  // namespace decode
}  // namespace tavrin::desktop::drawing_wire
