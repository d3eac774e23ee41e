#include "desktop/DrawingWire/chat_cards.h"

#include "desktop/DrawingWire/chat_attachments.h"

namespace tavrin::desktop::drawing_wire {
namespace decode {
namespace {

using R = DrawingWireReader;
using P = DrawingWirePlaces;
using read::case_number;

// ---- reference cards

reference_card::Picture picture(R& reader) {
  return read::places(reader, [](P& p, R& r) -> reference_card::Picture {
    p.next(r);
    if (case_number(r, 1, "a case of a reference card's picture") == 0) return reference_card::Placeholder{};
    p.next(r);
    return reference_card::Arrived{read::unsigned64(r)};
  });
}

reference_card::DetailLine detail_line(R& reader) {
  return read::places(reader, [](P& p, R& r) -> reference_card::DetailLine {
    p.next(r);
    switch (case_number(r, 3, "a case of a reference card's detail line")) {
      case 0: return reference_card::TextLine{};
      case 1: p.next(r); return reference_card::CharacterLine{picture(r)};
      case 2: return reference_card::Saved{};
      default: return reference_card::Discarded{};
    }
  });
}

reference_card::RowFront front(R& reader) {
  return read::places(reader, [](P& p, R& r) -> reference_card::RowFront {
    p.next(r);
    if (case_number(r, 1, "a case of a relation row's front") == 0) return reference_card::Lock{};
    p.next(r);
    return reference_card::Portraits{read::list<reference_card::Picture>(r, picture)};
  });
}

reference_card::Face face(R& reader) {
  return read::places(reader, [](P& p, R& r) -> reference_card::Face {
    p.next(r);
    if (case_number(r, 1, "a case of a reference card's face") == 1) return reference_card::Unavailable{p.read_text(r)};
    reference_card::Texts t;
    t.first = p.read_text(r);
    t.second = p.read_text(r);
    p.next(r);
    t.lines = read::texts(r);
    return t;
  });
}

reference_card::Form form(R& reader) {
  return read::places(reader, [](P& p, R& r) -> reference_card::Form {
    p.next(r);
    switch (case_number(r, 3, "a case of a reference card's form")) {
      case 0: return reference_card::Plain{};
      case 1: {
        reference_card::Person person;
        p.next(r);
        person.picture = picture(r);
        p.next(r);
        person.lines = read::list<reference_card::DetailLine>(r, detail_line);
        return person;
      }
      case 2: p.next(r); return reference_card::Relation{front(r)};
      default: return reference_card::Navigation{};
    }
  });
}

ChatRowReferenceCard reference_card_map(R& reader) {
  const std::int32_t at = reader.position();
  auto record = DrawingWireRecord::read(reader);
  std::optional<std::string> url;
  std::optional<reference_card::Face> f;
  std::optional<reference_card::Form> fo;
  while (auto key = record.try_read_key(reader)) {
    switch (*key) {
      case 0: url = reader.read_text(); break;
      case 1: f = face(reader); break;
      case 2: fo = form(reader); break;
      default: reader.skip();
    }
  }
  ChatRowReferenceCard card;
  card.url = read::required(std::move(url), at, "a reference card with a URL");
  card.face = read::required(std::move(f), at, "a reference card with a face");
  card.form = read::required(std::move(fo), at, "a reference card with a form");
  return card;
}

// An `Opens` case 0 or an `Absent` case 1 with its text.
reference_card::Press press(R& reader, const char* sentence) {
  return read::places(reader, [sentence](P& p, R& r) -> reference_card::Press {
    p.next(r);
    if (case_number(r, 1, sentence) == 0) return reference_card::Opens{};
    return reference_card::Absent{p.read_text(r)};
  });
}

ChatRowReferenceOpening opening(R& reader) {
  const std::int32_t at = reader.position();
  auto record = DrawingWireRecord::read(reader);
  std::optional<std::string> url;
  std::optional<reference_card::Press> pr;
  while (auto key = record.try_read_key(reader)) {
    switch (*key) {
      case 0: url = reader.read_text(); break;
      case 1: pr = press(reader, "a case of what a reference's press opens"); break;
      default: reader.skip();
    }
  }
  ChatRowReferenceOpening o;
  o.url = read::required(std::move(url), at, "a reference opening with a URL");
  o.press = read::required(std::move(pr), at, "a reference opening with what its press opens");
  return o;
}

// ---- agent requests

void request_answer(R& reader) {
  const std::int32_t at = reader.position();
  auto record = DrawingWireRecord::read(reader);
  bool state = false;
  while (auto key = record.try_read_key(reader)) {
    switch (*key) {
      case 0: reader.read_text(); state = true; break;
      case 1: reader.read_text(); break;
      case 2: read::texts(reader); break;
      case 3: reader.read_text(); break;
      default: reader.skip();
    }
  }
  if (!state) throw R::malformed(at, "a request's answer with a state");
}

ChatRowUnservedCard unserved_card(R& reader) {
  const std::int32_t at = reader.position();
  auto record = DrawingWireRecord::read(reader);
  ChatRowUnservedCard card;
  std::optional<std::string> notice;
  while (auto key = record.try_read_key(reader)) {
    switch (*key) {
      case 0: card.headline = reader.read_text(); break;
      case 1: notice = reader.read_text(); break;
      default: reader.skip();
    }
  }
  card.notice = read::required(std::move(notice), at, "an unserved card with its notice");
  return card;
}

// ---- subagents and phone calls

std::optional<ClockFormat> optional_clock(R& reader) {
  if (reader.try_read_null()) return std::nullopt;
  return clock_format(reader);
}

ChatRowSubagentStatus subagent_status(R& reader) {
  return read::places(reader, [](P& p, R& r) -> ChatRowSubagentStatus {
    p.next(r);
    switch (case_number(r, 2, "a case of a subagent card's status")) {
      case 0: {
        subagent::Running s;
        p.next(r);
        s.text = inline_text(r);
        p.next(r);
        s.clock = optional_clock(r);
        s.last = p.read_text(r);
        return s;
      }
      case 1: return subagent::Named{p.read_text(r)};
      default: {
        subagent::Ended s;
        s.text = p.read_text(r);
        p.next(r);
        s.clock = optional_clock(r);
        return s;
      }
    }
  });
}

phone_call::Clock phone_clock(R& reader) {
  return read::places(reader, [](P& p, R& r) -> phone_call::Clock {
    p.next(r);
    if (case_number(r, 1, "a case of a phone call card's clock") == 1) return phone_call::EndedClock{p.read_text(r)};
    p.next(r);
    return phone_call::RunningClock{clock_format(r)};
  });
}

phone_call::Waiting two_texts(P& p, R& r) {
  phone_call::Waiting w;
  w.first = p.read_text(r);
  w.second = p.read_text(r);
  return w;
}

phone_call::Blank blank(R& reader) {
  return read::places(reader, [](P& p, R& r) -> phone_call::Blank {
    p.next(r);
    if (case_number(r, 1, "a case of a phone call card's blank window") == 1) return phone_call::BlankTranscript{};
    return two_texts(p, r);
  });
}

phone_call::Line phone_line(R& reader) {
  return read::places(reader, [](P& p, R& r) {
    phone_call::Line line;
    line.text = p.read_text(r);
    p.next(r);
    line.speaker = read::case_of<phone_call::Speaker>(r, 1, "a case of a phone call line's speaker");
    line.second = p.read_text(r);
    p.next(r);
    line.mark = read::case_of<phone_call::LineMark>(r, 1, "a case of a phone call line's mark");
    p.next(r);
    line.joins = static_cast<std::uint8_t>(case_number(r, 3, "a case of a phone call line's joins"));
    return line;
  });
}

phone_call::Window phone_window(R& reader) {
  return read::places(reader, [](P& p, R& r) -> phone_call::Window {
    p.next(r);
    switch (case_number(r, 3, "a case of a phone call card's window")) {
      case 0: p.next(r); return phone_call::BlankWindow{blank(r)};
      case 1: return two_texts(p, r);
      case 2: p.next(r); return phone_call::Transcript{read::list<phone_call::Line>(r, phone_line)};
      default: {
        const auto w = two_texts(p, r);
        return phone_call::Unanswered{w.first, w.second};
      }
    }
  });
}

// ---- mini apps and link previews

mini_app::Preview mini_app_preview(R& reader) {
  return read::places(reader, [](P& p, R& r) -> mini_app::Preview {
    p.next(r);
    switch (case_number(r, 2, "a case of a mini app's preview")) {
      case 0: return mini_app::Absent{};
      case 1: return mini_app::Awaited{};
      default: p.next(r); return mini_app::Kept{ChatMiniAppPictureNumber{read::unsigned64(r)}};
    }
  });
}

ChatRowMiniApp mini_app_card(R& reader) {
  const std::int32_t at = reader.position();
  auto record = DrawingWireRecord::read(reader);
  ChatRowMiniApp card;
  std::optional<std::string> url, title, icon, caption;
  std::optional<mini_app::Preview> preview;
  while (auto key = record.try_read_key(reader)) {
    switch (*key) {
      case 0: url = reader.read_text(); break;
      case 1: title = reader.read_text(); break;
      case 2: icon = reader.read_text(); break;
      case 3: caption = reader.read_text(); break;
      case 4: card.key4_flag = reader.read_bool(); break;
      case 5: preview = mini_app_preview(reader); break;
      default: reader.skip();
    }
  }
  card.url = read::required(std::move(url), at, "a mini app's card with a URL");
  card.title = read::required(std::move(title), at, "a mini app's card with a title");
  card.icon = read::required(std::move(icon), at, "a mini app's card with an icon");
  card.caption = read::required(std::move(caption), at, "a mini app's card with a caption");
  card.preview = read::required(std::move(preview), at, "a mini app's card with a preview");
  return card;
}

ChatLinkPreview preview_map(R& reader) {
  const std::int32_t at = reader.position();
  auto record = DrawingWireRecord::read(reader);
  ChatLinkPreview preview;
  std::optional<std::string> title;
  while (auto key = record.try_read_key(reader)) {
    switch (*key) {
      case 1: title = reader.read_text(); break;
      case 2: preview.key2_text = reader.read_text(); break;
      case 3: preview.key3_flag = reader.read_bool(); break;
      default: reader.skip();  // key 0 is passed over
    }
  }
  preview.title = read::required(std::move(title), at, "a link preview with a title");
  return preview;
}

link_preview::Image preview_image(R& reader) {
  return read::places(reader, [](P& p, R& r) -> link_preview::Image {
    p.next(r);
    switch (case_number(r, 2, "a case of a link preview's image")) {
      case 0: return link_preview::NoImage{};
      case 1: return link_preview::Pending{};
      default: return link_preview::File{p.read_text(r)};
    }
  });
}

link_preview::State preview_state(R& reader) {
  return read::places(reader, [](P& p, R& r) -> link_preview::State {
    p.next(r);
    switch (case_number(r, 2, "a case of a link preview's state")) {
      case 0: {
        link_preview::Loaded loaded;
        p.next(r);
        loaded.preview = preview_map(r);
        p.next(r);
        loaded.image = preview_image(r);
        return loaded;
      }
      case 1: return link_preview::Unavailable{};
      default: return link_preview::Failed{};
    }
  });
}

ChatRowNoticeLink notice_link(R& reader) {
  const std::int32_t at = reader.position();
  auto record = DrawingWireRecord::read(reader);
  ChatRowNoticeLink link;
  std::optional<std::string> text;
  while (auto key = record.try_read_key(reader)) {
    switch (*key) {
      case 0: text = reader.read_text(); break;
      case 1: link.key1_flag = reader.read_bool(); break;
      default: reader.skip();
    }
  }
  link.text = read::required(std::move(text), at, "a notice's link with a text");
  return link;
}

}  // namespace

std::vector<ChatRowReferenceCard> reference_cards(R& reader) {
  return read::list<ChatRowReferenceCard>(reader, reference_card_map);
}

std::vector<ChatRowReferenceOpening> reference_openings(R& reader) {
  return read::list<ChatRowReferenceOpening>(reader, opening);
}

std::vector<ChatRowMiniApp> mini_app_cards(R& reader) { return read::list<ChatRowMiniApp>(reader, mini_app_card); }

ChatRowLinkPreview link_preview(R& reader) {
  const std::int32_t at = reader.position();
  auto record = DrawingWireRecord::read(reader);
  ChatRowLinkPreview preview;
  std::optional<std::string> target;
  while (auto key = record.try_read_key(reader)) {
    switch (*key) {
      case 0: target = reader.read_text(); break;
      case 1: preview.state = preview_state(reader); break;
      default: reader.skip();
    }
  }
  preview.target = read::required(std::move(target), at, "a row's link preview with a target");
  return preview;
}

ChatRowNotice notice(R& reader) {
  auto record = DrawingWireRecord::read(reader);
  ChatRowNotice n;
  while (auto key = record.try_read_key(reader)) {
    if (*key == 0) {
      n.link = notice_link(reader);
    } else {
      reader.skip();
    }
  }
  return n;
}

ChatRowContinue continue_control(R& reader) {
  return read::places(reader, [](P& p, R& r) {
    ChatRowContinue c;
    c.label = p.read_text(r);
    p.next(r);
    c.action = static_cast<std::uint8_t>(case_number(r, 1, "a case of a continue control's action"));
    p.next(r);
    c.state = read::case_of<ChatRowContinueState>(r, 2, "a case of a continue control's state");
    return c;
  });
}

std::optional<ChatRowUnservedCard> request_card_places(P& p, R& r) {
  // The photos and the answer are checked as strictly as if they were kept.
  p.next(r);
  read::list<ChatPhoto>(r, chat_photo);
  p.next(r);
  request_answer(r);
  p.next(r);
  if (r.try_read_null()) return std::nullopt;
  return unserved_card(r);
}

ChatRowSubagent subagent_places(P& p, R& r) {
  ChatRowSubagent s;
  s.place1_text = p.read_text(r);
  s.title = p.read_text(r);
  p.next(r);
  if (!r.try_read_null()) s.status = subagent_status(r);
  p.next(r);
  s.activity = press(r, "a case of a subagent card's activity");
  return s;
}

ChatRowPhoneCall phone_call(R& reader) {
  return read::places(reader, [](P& p, R& r) {
    ChatRowPhoneCall call;
    call.title = p.read_text(r);
    p.next(r);
    call.subtitle = read::optional_text(r);
    p.next(r);
    if (!r.try_read_null()) call.clock = phone_clock(r);
    p.next(r);
    call.place3_text = read::optional_text(r);
    p.next(r);
    call.window = phone_window(r);
    p.next(r);
    call.place5_flag = r.read_bool();
    return call;
  });
}

}  // namespace decode
}  // namespace tavrin::desktop::drawing_wire
