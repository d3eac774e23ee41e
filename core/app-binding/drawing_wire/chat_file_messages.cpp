#include "core/app-binding/drawing_wire/chat_file_messages.h"

#include <utility>

#include "core/app-binding/drawing_wire/internal/wire_writing.h"

namespace tavrin::drawing_wire {
namespace {

using wire::read_owned_text;

using cbor::Places;
using cbor::Reader;
using Read = Result<std::optional<ChatFileMessage>>;

Result<ChatPhotoFilm> read_film(Reader& reader) {
  TAVRIN_TRY_ASSIGN(const cbor::Container array, reader.enter_array());
  Places places(array.head_offset, array.count);
  ChatPhotoFilm film;
  TAVRIN_TRY_ASSIGN(film.feed, places.read(reader, &Reader::read_unsigned));
  TAVRIN_TRY_ASSIGN(film.row, places.read(reader, read_owned_text));
  TAVRIN_TRY_ASSIGN(film.photo, places.read(reader, &Reader::read_u32));
  TAVRIN_TRY(places.skip_rest(reader));
  reader.leave();
  return film;
}

Result<ShownImage> read_shown_image(Reader& reader) {
  TAVRIN_TRY_ASSIGN(const cbor::Container array, reader.enter_array());
  Places places(array.head_offset, array.count);
  ShownImage image;
  TAVRIN_TRY_ASSIGN(image.node, places.read(reader, &Reader::read_unsigned));
  TAVRIN_TRY_ASSIGN(image.prop, places.read(reader, read_owned_text));
  TAVRIN_TRY_ASSIGN(image.pixels, places.read(reader, &Reader::read_u32));
  TAVRIN_TRY(places.skip_rest(reader));
  reader.leave();
  return image;
}

bool is_viewing_kind(std::uint64_t kind) {
  switch (kind) {
    case 119: case 120: case 121: case 122: case 123: case 138: case 139: case 145:
    case 176: case 177: case 201: case 202: case 206: case 207:
      return true;
    default:
      return false;
  }
}

Read read_viewing(std::uint64_t kind, Reader& reader, Places& places) {
  ChatFileToCore out;
  TAVRIN_TRY_ASSIGN(out.viewing, places.read(reader, &Reader::read_unsigned));
  const auto u32 = [&]() { return places.read(reader, &Reader::read_u32); };
  const auto text = [&]() { return places.read(reader, read_owned_text); };
  const auto flag = [&]() { return places.read(reader, &Reader::read_bool); };
  switch (kind) {
    case 119: out.message = ChatFileStood{}; break;
    case 120: out.message = ChatFileEnded{}; break;
    case 121: {
      TAVRIN_TRY_ASSIGN(std::string path, text());
      out.message = ChatFileSaveChosen{std::move(path)};
      break;
    }
    case 122: out.message = ChatFileStream{}; break;
    case 123: out.message = ChatFileSharedItem{}; break;
    case 138: {
      TAVRIN_TRY_ASSIGN(const std::uint32_t photo, u32());
      out.message = ChatPhotoShown{photo};
      break;
    }
    case 139: {
      ChatPhotoSaveChosen chosen;
      TAVRIN_TRY_ASSIGN(chosen.photo, u32());
      TAVRIN_TRY_ASSIGN(chosen.path, text());
      out.message = std::move(chosen);
      break;
    }
    case 145:
    case 206: {
      ChatPhotoPicture picture;
      picture.qr = kind == 206;
      TAVRIN_TRY_ASSIGN(picture.photo, u32());
      TAVRIN_TRY_ASSIGN(picture.picture_flag, flag());
      out.message = picture;
      break;
    }
    case 176: {
      ChatFileTextPieces pieces;
      TAVRIN_TRY_ASSIGN(pieces.first, u32());
      TAVRIN_TRY_ASSIGN(pieces.count, u32());
      out.message = pieces;
      break;
    }
    case 177: {
      ChatFileTextFind find;
      TAVRIN_TRY_ASSIGN(find.start, places.read(reader, &Reader::read_unsigned));
      TAVRIN_TRY_ASSIGN(find.end, places.read(reader, &Reader::read_unsigned));
      TAVRIN_TRY_ASSIGN(find.text, text());
      TAVRIN_TRY_ASSIGN(find.backward, flag());
      TAVRIN_TRY_ASSIGN(find.ignore_case, flag());
      out.message = std::move(find);
      break;
    }
    case 201: {
      ChatFileLinkPressed link;
      TAVRIN_TRY_ASSIGN(link.first, text());
      TAVRIN_TRY_ASSIGN(link.second, text());
      out.message = std::move(link);
      break;
    }
    default: {  // 202, 207
      TAVRIN_TRY_ASSIGN(const std::uint32_t photo, u32());
      out.message = ChatViewedPhotoAction{kind == 207, photo};
      break;
    }
  }
  return std::optional<ChatFileMessage>(std::move(out));
}

}  // namespace

Read read_chat_file_message(std::uint64_t kind, Reader& reader, Places& places) {
  if (is_viewing_kind(kind)) return read_viewing(kind, reader, places);
  const auto number = [&]() { return places.read(reader, &Reader::read_unsigned); };
  switch (kind) {
    case 114: {
      ImagesShown shown;
      TAVRIN_TRY_ASSIGN(shown.target, read_report_target(reader, places));
      TAVRIN_TRY_ASSIGN(shown.images,
                        places.read(reader, [](Reader& r) { return cbor::read_list(r, read_shown_image); }));
      return std::optional<ChatFileMessage>(std::move(shown));
    }
    case 115:
    case 117: {
      PictureOfProp asked;
      asked.unreadable = kind == 117;
      TAVRIN_TRY_ASSIGN(asked.target, read_report_target(reader, places));
      TAVRIN_TRY_ASSIGN(asked.node, number());
      TAVRIN_TRY_ASSIGN(asked.prop, places.read(reader, read_owned_text));
      TAVRIN_TRY_ASSIGN(asked.picture, number());
      return std::optional<ChatFileMessage>(std::move(asked));
    }
    case 116: {
      TAVRIN_TRY(places.take());
      const std::uint64_t offset = reader.offset();
      TAVRIN_TRY_ASSIGN(const std::uint64_t hold, reader.read_unsigned());
      if (hold == 0) return malformed(offset, "a picture's hold, which is never 0");
      return std::optional<ChatFileMessage>(PictureReleased{hold});
    }
    case 150:
    case 151:
    case 152: {
      using Case = ChatPhotoFilmToCore::Case;
      const Case what = kind == 150 ? Case::wanted : kind == 151 ? Case::let_go : Case::stream;
      TAVRIN_TRY_ASSIGN(ChatPhotoFilm film, places.read(reader, read_film));
      return std::optional<ChatFileMessage>(ChatPhotoFilmToCore{what, std::move(film)});
    }
    case 153: {
      TAVRIN_TRY_ASSIGN(const std::uint64_t feed, number());
      return std::optional<ChatFileMessage>(ChatComposerPastePicture{feed});
    }
    case 208:
    case 209: {
      RowPhotoQrToCore qr;
      qr.pressed = kind == 209;
      TAVRIN_TRY_ASSIGN(qr.feed, number());
      TAVRIN_TRY_ASSIGN(qr.photo, number());
      return std::optional<ChatFileMessage>(qr);
    }
    case 211:
    case 215: {
      ChatRowItemDragged dragged;
      dragged.file = kind == 215;
      TAVRIN_TRY_ASSIGN(dragged.feed, number());
      TAVRIN_TRY_ASSIGN(dragged.row, places.read(reader, read_owned_text));
      TAVRIN_TRY_ASSIGN(dragged.index, places.read(reader, &Reader::read_u32));
      return std::optional<ChatFileMessage>(std::move(dragged));
    }
    case 212: {
      ChatViewedPhotoDragged dragged;
      TAVRIN_TRY_ASSIGN(dragged.viewing, number());
      TAVRIN_TRY_ASSIGN(dragged.photo, places.read(reader, &Reader::read_u32));
      return std::optional<ChatFileMessage>(dragged);
    }
    case 213: {
      ChatPhotoDragEnded ended;
      TAVRIN_TRY_ASSIGN(ended.drag, number());
      TAVRIN_TRY_ASSIGN(ended.dropped, places.read(reader, &Reader::read_bool));
      return std::optional<ChatFileMessage>(ended);
    }
    case 214: {
      TAVRIN_TRY_ASSIGN(const std::uint64_t drag, number());
      return std::optional<ChatFileMessage>(ChatPhotoDragItem{drag});
    }
    default:
      return std::optional<ChatFileMessage>();
  }
}

}  // namespace tavrin::drawing_wire
