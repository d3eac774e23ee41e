#include "desktop/DrawingWire/chat_files.h"

namespace tavrin::desktop::drawing_wire {
namespace decode {
namespace {

using R = DrawingWireReader;
using P = DrawingWirePlaces;
using read::case_number;

ChatViewedPhoto viewed_photo(R& reader) {
  return read::places(reader, [](P& p, R& r) {
    ChatViewedPhoto photo;
    p.next(r);
    photo.still = r.read_bool();
    photo.spoken = p.read_text(r);
    photo.name = p.read_text(r);
    return photo;
  });
}

ChatFileSheetBody body(R& reader) {
  return read::places(reader, [](P& p, R& r) -> ChatFileSheetBody {
    p.next(r);
    switch (case_number(r, 5, "a case of a sheet's body")) {
      case 0: {
        file_body::Video v;
        p.next(r);
        if (!r.try_read_null()) v.size = pixel_size(r);
        v.sentence = p.read_text(r);
        v.play_label = p.read_text(r);
        v.pause_label = p.read_text(r);
        return v;
      }
      case 1: p.next(r); return file_body::MarkdownDocument{read::owned_bytes(r)};
      case 2: {
        file_body::Picture picture;
        p.next(r);
        picture.kind = read::case_of<ChatFilePictureKind>(r, 6, "a case of a picture's kind");
        p.next(r);
        picture.size = pixel_size(r);
        p.next(r);
        picture.picture = read::owned_bytes(r);
        picture.sentence = p.read_text(r);
        return picture;
      }
      case 3:
        p.next(r);
        return file_body::Text{read::list<std::uint32_t>(r, [](R& rr) { return read::unsigned32(rr); })};
      case 4: return file_body::Unshown{p.read_text(r)};
      default: {
        file_body::Photos photos;
        p.next(r);
        photos.first = read::unsigned32(r);
        p.next(r);
        photos.photos = read::list<ChatViewedPhoto>(r, viewed_photo);
        photos.previous_label = p.read_text(r);
        photos.next_label = p.read_text(r);
        return photos;
      }
    }
  });
}

ChatFileSheet sheet(R& reader) {
  const std::int32_t at = reader.position();
  auto record = DrawingWireRecord::read(reader);
  std::optional<std::string> title, close_label, save_label, suggested_name;
  std::optional<ChatFileSheetBody> sheet_body;
  while (auto key = record.try_read_key(reader)) {
    switch (*key) {
      case 0: title = reader.read_text(); break;
      case 1: close_label = reader.read_text(); break;
      case 2: save_label = reader.read_text(); break;
      case 3: suggested_name = reader.read_text(); break;
      case 4: sheet_body = body(reader); break;
      default: reader.skip();
    }
  }
  ChatFileSheet s;
  s.title = read::required(std::move(title), at, "a sheet with its title");
  s.close_label = read::required(std::move(close_label), at, "a sheet with its close label");
  s.save_label = read::required(std::move(save_label), at, "a sheet with its save label");
  s.suggested_name = read::required(std::move(suggested_name), at, "a sheet with its suggested name");
  s.body = read::required(std::move(sheet_body), at, "a sheet with its body");
  return s;
}

// The address of an OS object handed over; zero names none and is refused.
std::uint64_t pointer(R& reader) {
  const std::int32_t at = reader.position();
  const std::uint64_t v = read::unsigned64(reader);
  if (v == 0) throw R::malformed(at, "the value of a pointer, which is not zero");
  return v;
}

}  // namespace

ChatFileOrigin chat_file_origin(R& reader) {
  return read::places(reader, [](P& p, R& r) {
    ChatFileOrigin o;
    p.next(r);
    o.window = WindowId{read::unsigned64(r)};
    p.next(r);
    o.instance = ScreenInstanceNumber{read::unsigned64(r)};
    p.next(r);
    if (!r.try_read_null()) o.node = RenderNodeNumber{read::unsigned64(r)};
    return o;
  });
}

ChatFileToDrawing chat_file_message(std::uint64_t kind, P& p, R& r) {
  p.next(r);
  const ChatFileViewingId viewing{read::unsigned64(r)};
  auto origin = [&] {
    p.next(r);
    return chat_file_origin(r);
  };
  switch (kind) {
    case 22: {
      chat_file::Sheet m{viewing, origin(), {}};
      p.next(r);
      m.content = sheet(r);
      return m;
    }
    case 23: {
      chat_file::SaveDialog m{viewing, origin(), {}};
      m.suggested_name = p.read_text(r);
      return m;
    }
    case 24: {
      chat_file::Share m{viewing, origin(), {}};
      m.title = p.read_text(r);
      return m;
    }
    case 29: {
      chat_file::PhotoOriginal m;
      m.viewing = viewing;
      p.next(r);
      m.photo = read::unsigned32(r);
      p.next(r);
      m.original = r.read_bool();
      p.next(r);
      m.saves = r.read_bool();
      return m;
    }
    default: {
      chat_file::PhotoQrLinked m;
      m.viewing = viewing;
      p.next(r);
      m.photo = read::unsigned32(r);
      p.next(r);
      m.chip = photo_qr_chip(r);
      return m;
    }
  }
}

std::optional<ChatFileStreamHandOver> optional_stream(R& reader) {
  if (reader.try_read_null()) return std::nullopt;
  return read::places(reader, [](P& p, R& r) {
    ChatFileStreamHandOver s;
    p.next(r);
    s.stream = pointer(r);
    s.content_type = p.read_text(r);
    return s;
  });
}

std::optional<ChatFileItemHandOver> optional_item(R& reader) {
  if (reader.try_read_null()) return std::nullopt;
  return ChatFileItemHandOver{pointer(reader)};
}

std::optional<std::vector<std::string>> optional_pieces(R& reader) {
  if (reader.try_read_null()) return std::nullopt;
  return read::texts(reader);
}

std::optional<ChatFileTextFound> optional_found(R& reader) {
  if (reader.try_read_null()) return std::nullopt;
  return read::places(reader, [](P& p, R& r) {
    ChatFileTextFound f;
    p.next(r);
    f.start = read::unsigned64(r);
    p.next(r);
    f.end = read::unsigned64(r);
    return f;
  });
}

}  // namespace decode

std::string to_string(const ChatFileSheet& sheet) {
  static constexpr const char* kNames[] = {"Video", "MarkdownDocument", "Picture", "Text", "Unshown", "Photos"};
  return std::string("ChatFileSheet(") + kNames[sheet.body.index()] + ")";
}

tl::expected<ChatViewedDocument, DrawingWireFault> read_viewed_document(std::span<const std::uint8_t> bytes) {
  try {
    DrawingWireReader reader(bytes);
    auto document = read::places(reader, [](DrawingWirePlaces& p, DrawingWireReader& r) -> ChatViewedDocument {
      p.next(r);
      if (read::case_number(r, 1, "a case of a viewed document") == 1) {
        p.next(r);
        return viewed_document::Unreadable{r.read_text()};
      }
      p.next(r);
      return viewed_document::Blocks{decode::chat_blocks(r)};
    });
    reader.finish();
    return document;
  } catch (const DrawingWireException& e) {
    return tl::unexpected(e.fault());
  }
}

}  // namespace tavrin::desktop::drawing_wire
