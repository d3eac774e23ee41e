#include "desktop/DrawingWire/chat_feed.h"

namespace tavrin::desktop::drawing_wire {
namespace decode {
namespace {

using R = DrawingWireReader;

using read::case_number;

ChatRowId row_id(R& reader) { return ChatRowId{reader.read_text()}; }

std::vector<ChatRoomRow> rows(R& reader) { return read::list<ChatRoomRow>(reader, chat_row); }

ChatRoomRowEdit edit(R& reader) {
  return read::places(reader, [](DrawingWirePlaces& p, R& r) -> ChatRoomRowEdit {
    p.next(r);
    const auto which = case_number(r, 2, "a case of a row edit");
    p.next(r);
    if (which == 0) return RowEditReset{rows(r)};
    if (which == 1) {
      RowEditSplice splice;
      splice.at = read::unsigned32(r);
      p.next(r);
      splice.removed = read::unsigned32(r);
      p.next(r);
      splice.rows = rows(r);
      return splice;
    }
    RowEditUpdate update;
    update.at = read::unsigned32(r);
    p.next(r);
    update.row = chat_row(r);
    return update;
  });
}

ChatStandMotion motion(R& reader) {
  return static_cast<ChatStandMotion>(case_number(reader, 1, "a case of a stand's motion"));
}

ChatRoomStand stand(R& reader) {
  return read::places(reader, [](DrawingWirePlaces& p, R& r) -> ChatRoomStand {
    p.next(r);
    const auto which = case_number(r, 2, "a case of where the list stands");
    p.next(r);
    if (which == 0) return StandLatest{motion(r)};
    ChatRowId row = row_id(r);
    if (which == 1) return StandTop{std::move(row)};
    p.next(r);
    return StandCenter{std::move(row), motion(r)};
  });
}

ChatRoomStand step(R& reader) {
  return read::places(reader, [](DrawingWirePlaces& p, R& r) {
    p.next(r);
    case_number(r, 0, "a case of a feed's step");
    p.next(r);
    return stand(r);
  });
}

ChatRowArrival arrival(R& reader) {
  auto record = DrawingWireRecord::read(reader);
  std::optional<ChatRowId> row;
  std::optional<ChatArrivalRise> rise;
  std::optional<double> opacity, x, y;
  ChatRowArrival a;
  while (auto key = record.try_read_key(reader)) {
    switch (*key) {
      case 0: row = row_id(reader); break;
      case 1: rise = static_cast<ChatArrivalRise>(case_number(reader, 1, "a case of an arrival's rise")); break;
      case 2: opacity = reader.read_float(); break;
      case 3: a.scaled = reader.read_bool(); break;
      case 4: x = reader.read_float(); break;
      case 5: y = reader.read_float(); break;
      default: reader.skip();
    }
  }
  const auto at = record.start();
  a.row = read::required(std::move(row), at, "an arrival with its row");
  a.rise = read::required(rise, at, "an arrival with its rise");
  a.first_opacity = read::required(opacity, at, "an arrival with its first opacity");
  a.anchor_x = read::required(x, at, "an arrival with its anchor's x");
  a.anchor_y = read::required(y, at, "an arrival with its anchor's y");
  return a;
}

ChatActivityValue activity(R& reader) {
  return read::places(reader, [](DrawingWirePlaces& p, R& r) {
    p.next(r);
    ChatActivityValue v;
    v.which = static_cast<ChatActivityCase>(case_number(r, 3, "a case of a response's activity"));
    if (v.which == ChatActivityCase::Tool || v.which == ChatActivityCase::Retrying) {
      p.next(r);
      v.text = r.read_text();
    }
    return v;
  });
}

ChatResponseMark response(R& reader) {
  auto record = DrawingWireRecord::read(reader);
  std::optional<std::uint8_t> side;
  ChatResponseMark mark;
  while (auto key = record.try_read_key(reader)) {
    switch (*key) {
      case 0: mark.activity = activity(reader); break;
      case 1: side = static_cast<std::uint8_t>(case_number(reader, 1, "a case of an activity's side")); break;
      case 2: mark.flag = reader.read_bool(); break;
      default: reader.skip();
    }
  }
  mark.side = read::required(side, record.start(), "a response mark with a side");
  return mark;
}

ChatRoomStatus status(R& reader) {
  auto record = DrawingWireRecord::read(reader);
  std::optional<std::string> title, name;
  std::optional<std::uint32_t> unread;
  ChatRoomStatus s;
  while (auto key = record.try_read_key(reader)) {
    switch (*key) {
      case 0: title = reader.read_text(); break;
      case 1: name = reader.read_text(); break;
      case 2: s.flag = reader.read_bool(); break;
      case 3: unread = read::unsigned32(reader); break;
      case 4: s.response = response(reader); break;
      default: reader.skip();
    }
  }
  const auto at = record.start();
  s.title = read::required(std::move(title), at, "a room's status with a title");
  s.character_name = read::required(std::move(name), at, "a room's status with a character name");
  s.unread_count = read::required(unread, at, "a room's status with an unread count");
  return s;
}

}  // namespace

ChatRoomFeedUpdate feed_update(R& reader) {
  auto record = DrawingWireRecord::read(reader);
  std::optional<ChatRoomStatus> s;
  std::optional<ChatRoomComposer> composer;
  std::optional<ChatRoomSearch> search;
  ChatRoomFeedUpdate u;
  while (auto key = record.try_read_key(reader)) {
    switch (*key) {
      case 0: u.edits = read::list<ChatRoomRowEdit>(reader, edit); break;
      case 1: s = status(reader); break;
      case 2: u.steps = read::list<ChatRoomStand>(reader, step); break;
      case 3: composer = chat_composer(reader); break;
      case 4: search = chat_search(reader); break;
      case 5: u.arrivals = read::list<ChatRowArrival>(reader, arrival); break;
      default: reader.skip();
    }
  }
  const auto at = record.start();
  u.status = read::required(std::move(s), at, "a feed update with the room's status");
  u.composer = read::required(std::move(composer), at, "a feed update with the composer");
  u.search = read::required(std::move(search), at, "a feed update with the search");
  return u;
}

ChatToDrawing chat_message(std::uint64_t kind, DrawingWirePlaces& p, R& r) {
  auto feed = [&] {
    p.next(r);
    return ChatFeedId{read::unsigned64(r)};
  };
  switch (kind) {
    case 20: {
      chat::FeedUpdate m;
      m.feed = feed();
      p.next(r);
      m.update = feed_update(r);
      return m;
    }
    case 21: return chat::FeedEnded{feed()};
    case 48: {
      p.next(r);
      return read::places(r, [](DrawingWirePlaces& q, R& rr) {
        chat::FilmCame m;
        q.next(rr);
        m.feed = ChatFeedId{read::unsigned64(rr)};
        q.next(rr);
        m.film.row = row_id(rr);
        q.next(rr);
        m.film.photo = read::unsigned32(rr);
        return m;
      });
    }
    case 65: {
      chat::DictationLevels m;
      m.feed = feed();
      p.next(r);
      m.levels.sequence = read::unsigned64(r);
      p.next(r);
      m.levels.levels = read::list<double>(r, [](R& rr) { return rr.read_float(); });
      p.next(r);
      m.levels.duration = read::milliseconds(read::unsigned64(r));
      return m;
    }
    default: {
      chat::PhotoQrLinked m;
      m.feed = feed();
      p.next(r);
      m.thumbnail = read::unsigned64(r);
      p.next(r);
      m.chip = photo_qr_chip(r);
      return m;
    }
  }
}

ChatPhotoQrChip photo_qr_chip(R& reader) {
  return read::places(reader, [](DrawingWirePlaces& q, R& r) {
    ChatPhotoQrChip chip;
    q.next(r);
    chip.captions = read::texts(r);
    q.next(r);
    chip.text = r.read_text();
    return chip;
  });
}

ChatFeedOpened chat_feed_opened(R& reader) {
  return read::places(reader, [](DrawingWirePlaces& p, R& r) {
    p.next(r);
    ChatFeedOpened opened;
    opened.which = static_cast<ChatFeedOpenedCase>(case_number(r, 2, "a case of an opened chat feed"));
    if (opened.which == ChatFeedOpenedCase::Refused) {
      p.next(r);
      opened.error = static_cast<std::uint8_t>(case_number(r, 1, "a case of a chat feed's error"));
    }
    return opened;
  });
}

ChatCardAttachOutcome card_attached(R& reader) {
  return reader.read_bool() ? ChatCardAttachOutcome::Attached : ChatCardAttachOutcome::NotStanding;
}

ChatRoomTextPaste text_paste(R& reader) {
  return static_cast<ChatRoomTextPaste>(case_number(reader, 1, "a case of where a pasted text goes"));
}

}  // namespace decode

void ChatRoomOptions::write_to(DrawingWireBuffer& buffer) const {
  const bool flags[] = {elevate_markdown_cards, elevate_bundle_cards, offer_file_delete};
  std::uint64_t count = 0;
  for (bool f : flags) count += f ? 1 : 0;
  buffer.head(0xA0, count);
  for (std::uint64_t k = 0; k < 3; ++k) {
    if (!flags[k]) continue;
    buffer.head(0x00, k);
    buffer.boolean(true);
  }
}

}  // namespace tavrin::desktop::drawing_wire
