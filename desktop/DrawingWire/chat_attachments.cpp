#include "desktop/DrawingWire/chat_attachments.h"

namespace tavrin::desktop::drawing_wire {
namespace decode {
namespace {

using R = DrawingWireReader;
using read::case_number;

// Wire cases 0 pending, 1 arrived with its picture number, 2 failed.
ChatThumbnail thumbnail(R& reader) {
  return read::places(reader, [](DrawingWirePlaces& p, R& r) -> ChatThumbnail {
    p.next(r);
    switch (case_number(r, 2, "a case of a photo's still")) {
      case 0: return chat_thumbnail::Pending{};
      case 1: p.next(r); return chat_thumbnail::Arrived{read::unsigned64(r)};
      default: return chat_thumbnail::Failed{};
    }
  });
}

ChatRowPhoto row_photo(R& reader) {
  const std::int32_t at = reader.position();
  auto record = DrawingWireRecord::read(reader);
  std::optional<ChatPhoto> attachment;
  std::optional<std::string> name;
  while (auto key = record.try_read_key(reader)) {
    switch (*key) {
      case 0: attachment = chat_photo(reader); break;
      case 1: name = reader.read_text(); break;
      default: reader.skip();
    }
  }
  ChatRowPhoto out;
  out.attachment = read::required(std::move(attachment), at, "a column's photo with its attachment");
  out.name = read::required(std::move(name), at, "a column's photo with a name");
  return out;
}

ChatRowFileMetaLine meta_line(R& reader) {
  return read::places(reader, [](DrawingWirePlaces& p, R& r) {
    ChatRowFileMetaLine m;
    p.next(r);
    m.first = r.read_text();
    p.next(r);
    m.second = r.read_text();
    return m;
  });
}

ChatRowVideo video(R& reader) {
  const std::int32_t at = reader.position();
  auto record = DrawingWireRecord::read(reader);
  ChatRowVideo v;
  std::optional<ChatThumbnail> first;
  while (auto key = record.try_read_key(reader)) {
    switch (*key) {
      case 0: v.caption = reader.read_text(); break;
      case 1: first = thumbnail(reader); break;
      default: reader.skip();
    }
  }
  v.first_picture = read::required(std::move(first), at, "a movie's card with its first picture");
  return v;
}

ChatRowFile file(R& reader) {
  const std::int32_t at = reader.position();
  auto record = DrawingWireRecord::read(reader);
  ChatRowFile f;
  std::optional<ChatPhoto> attachment;
  std::optional<std::string> display_name, suffix, mark_label;
  std::optional<ChatFileFamily> family;
  while (auto key = record.try_read_key(reader)) {
    switch (*key) {
      case 0: attachment = chat_photo(reader); break;
      case 1: display_name = reader.read_text(); break;
      case 2: suffix = reader.read_text(); break;
      case 3: f.meta_line = meta_line(reader); break;
      case 4: family = file_family(reader); break;
      case 5: mark_label = reader.read_text(); break;
      case 6: f.video = video(reader); break;
      default: reader.skip();
    }
  }
  f.attachment = read::required(std::move(attachment), at, "a row's file with its attachment");
  f.display_name = read::required(std::move(display_name), at, "a row's file with a display name");
  f.suffix = read::required(std::move(suffix), at, "a row's file with a suffix");
  f.family = read::required(family, at, "a row's file with its family");
  f.mark_label = read::required(std::move(mark_label), at, "a row's file with its mark's label");
  return f;
}

ChatPageRef page(R& reader) {
  const std::int32_t at = reader.position();
  auto record = DrawingWireRecord::read(reader);
  ChatPageRef page;
  std::optional<std::string> path;
  while (auto key = record.try_read_key(reader)) {
    switch (*key) {
      case 0: path = reader.read_text(); break;
      case 1: page.key1_text = reader.read_text(); break;
      default: reader.skip();
    }
  }
  page.path = read::required(std::move(path), at, "a page reference with a path");
  return page;
}

ChatUnresolvedLine unresolved_line(R& reader) {
  const std::int32_t at = reader.position();
  auto record = DrawingWireRecord::read(reader);
  ChatUnresolvedLine line;
  std::optional<std::string> label, path;
  std::optional<std::uint8_t> copy;
  while (auto key = record.try_read_key(reader)) {
    switch (*key) {
      case 0: label = reader.read_text(); break;
      case 1: path = reader.read_text(); break;
      case 2: line.key2_flag = reader.read_bool(); break;
      case 3: copy = static_cast<std::uint8_t>(case_number(reader, 1, "a case of an unresolved line's copy")); break;
      default: reader.skip();
    }
  }
  line.label = read::required(std::move(label), at, "an attachment with a label");
  read::required(std::move(path), at, "an attachment with a path");  // required, not kept
  line.copy = read::required(copy, at, "an attachment with a copy");
  return line;
}

}  // namespace

ChatPixelSize pixel_size(R& reader) {
  return read::places(reader, [](DrawingWirePlaces& p, R& r) {
    ChatPixelSize s;
    p.next(r);
    s.width = read::unsigned32(r);
    p.next(r);
    s.height = read::unsigned32(r);
    return s;
  });
}

ChatFileFamily file_family(R& reader) { return read::case_of<ChatFileFamily>(reader, 9, "a case of a file's family"); }

ChatPhoto chat_photo(R& reader) {
  const std::int32_t at = reader.position();
  auto record = DrawingWireRecord::read(reader);
  ChatPhoto p;
  std::optional<std::string> path;
  std::optional<ChatThumbnail> still;
  while (auto key = record.try_read_key(reader)) {
    switch (*key) {
      case 0: path = reader.read_text(); break;
      case 1: p.size = pixel_size(reader); break;
      case 2: p.key2_text = reader.read_text(); break;
      case 3: p.key3_flag = reader.read_bool(); break;
      case 4: p.key4_text = reader.read_text(); break;
      case 5: p.key5_number = read::unsigned64(reader); break;
      case 6: p.key6_number = read::unsigned32(reader); break;
      case 7: p.key7_number = reader.read_float(); break;
      case 8: p.file_class = static_cast<std::uint8_t>(case_number(reader, 1, "a case of a file's class")); break;
      case 9: p.key9_flag = reader.read_bool(); break;
      case 10: p.key10_number = read::unsigned32(reader); break;
      case 11: p.key11_flag = reader.read_bool(); break;
      case 12: p.key12_text = reader.read_text(); break;
      case 13: still = thumbnail(reader); break;
      default: reader.skip();
    }
  }
  p.path = read::required(std::move(path), at, "an attachment with a path");
  p.still = read::required(std::move(still), at, "an attachment with its still");
  return p;
}

ChatAttachmentColumn attachment_column(R& reader) {
  const std::int32_t at = reader.position();
  auto record = DrawingWireRecord::read(reader);
  ChatAttachmentColumn c;
  std::optional<std::string> id;
  while (auto key = record.try_read_key(reader)) {
    switch (*key) {
      case 0: id = reader.read_text(); break;
      case 2: c.files = read::list<ChatRowFile>(reader, file); break;
      case 3: c.pages = read::list<ChatPageRef>(reader, page); break;
      case 4: c.unresolved_lines = read::list<ChatUnresolvedLine>(reader, unresolved_line); break;
      case 5: c.photos = read::list<ChatRowPhoto>(reader, row_photo); break;
      default: reader.skip();  // key 1 is passed over like an unknown key
    }
  }
  c.id = read::required(std::move(id), at, "an attachment column with an id");
  return c;
}

}  // namespace decode
}  // namespace tavrin::desktop::drawing_wire
