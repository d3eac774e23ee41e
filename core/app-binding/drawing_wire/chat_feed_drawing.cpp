#include "core/app-binding/drawing_wire/chat_feed_drawing.h"

#include "core/app-binding/drawing_wire/internal/wire_writing.h"
#include "core/base/panic.h"

namespace tavrin::drawing_wire {
namespace {

namespace out_cbor = render::wire::cbor;
using Output = out_cbor::Output;
using Record = out_cbor::RenderRecordWriter;
using wire::case_head;

void picture(Output& out, const ChatPictureNumber& number) {
  if (number) {
    case_head(out, 1, 1);
    out_cbor::write_uint(out, *number);
  } else {
    case_head(out, 0, 0);
  }
}

void still(Output& out, const ChatStill& value) {
  TAVRIN_CHECK(value.state <= 2);
  if (value.state == 1) {
    case_head(out, 1, 1);
    out_cbor::write_uint(out, value.number);
  } else {
    case_head(out, 0, value.state);
  }
}

void reply(Output& out, const ChatReplyRecord& value) {
  Record record = Record::begin(out);
  out_cbor::write_text(record.key(0), value.label);
  record.optional_text(1, value.first);
  record.optional_text(2, value.second);
  wire::flag(record, 3, value.flag);
  record.finish();
}

void optional_reply(Output& out, const std::optional<ChatReplyRecord>& value) {
  if (value) {
    reply(out, *value);
  } else {
    out_cbor::write_null(out);
  }
}

void link_preview(Output& out, const std::optional<ChatLinkPreview>& value) {
  if (!value) {
    out_cbor::write_null(out);
    return;
  }
  Record record = Record::begin(out);
  out_cbor::write_text(record.key(0), value->target);
  if (value->state) {
    const ChatLinkPreviewState& state = *value->state;
    Output& place = record.key(1);
    TAVRIN_CHECK(state.state <= 2 && state.image <= 2);
    if (state.state == 0) {
      case_head(place, 2, 0);
      Record preview = Record::begin(place);
      out_cbor::write_text(preview.key(1), state.title);
      preview.optional_text(2, state.text);
      wire::flag(preview, 3, state.flag);
      preview.finish();
      if (state.image == 2) {
        case_head(place, 1, 2);
        out_cbor::write_text(place, state.image_text);
      } else {
        case_head(place, 0, state.image);
      }
    } else {
      case_head(place, 0, state.state);
    }
  }
  record.finish();
}

void ranges(Output& out, const std::vector<ChatInlineRange>& values) {
  out_cbor::write_array_head(out, values.size());
  for (const ChatInlineRange& range : values) {
    wire::tuple(out, range.start, range.end);
  }
}

void attachment(Output& out, const ChatAttachment& a) {
  Record record = Record::begin(out);
  out_cbor::write_text(record.key(0), a.path);
  if (a.pixel_size) {
    Output& size = record.key(1);
    wire::tuple(size, a.pixel_size->first, a.pixel_size->second);
  }
  record.optional_text(2, a.text2);
  wire::flag(record, 3, a.flag3);
  record.optional_text(4, a.text4);
  if (a.number5) out_cbor::write_uint(record.key(5), *a.number5);
  if (a.number6) out_cbor::write_uint(record.key(6), *a.number6);
  record.optional_f64(7, a.real7);
  if (a.file_class) {
    TAVRIN_CHECK(*a.file_class <= 1);
    out_cbor::write_uint(record.key(8), *a.file_class);
  }
  wire::flag(record, 9, a.flag9);
  if (a.number10) out_cbor::write_uint(record.key(10), *a.number10);
  wire::flag(record, 11, a.flag11);
  record.optional_text(12, a.text12);
  still(record.key(13), a.still);
  record.finish();
}

void column(Output& out, const ChatAttachmentColumn& c) {
  Record record = Record::begin(out);
  out_cbor::write_text(record.key(0), c.id);
  if (!c.files.empty()) {
    Output& files = record.key(2);
    out_cbor::write_array_head(files, c.files.size());
    for (const ChatRowFile& file : c.files) {
      TAVRIN_CHECK(file.family <= 9);
      Record entry = Record::begin(files);
      attachment(entry.key(0), file.attachment);
      out_cbor::write_text(entry.key(1), file.display_name);
      out_cbor::write_text(entry.key(2), file.suffix);
      if (file.meta_line) {
        Output& meta = entry.key(3);
        wire::tuple(meta, file.meta_line->first, file.meta_line->second);
      }
      out_cbor::write_uint(entry.key(4), file.family);
      out_cbor::write_text(entry.key(5), file.mark_label);
      if (file.movie) {
        Record movie = Record::begin(entry.key(6));
        movie.optional_text(0, file.movie->text);
        still(movie.key(1), file.movie->first_picture);
        movie.finish();
      }
      entry.finish();
    }
  }
  if (!c.pages.empty()) {
    Output& pages = record.key(3);
    out_cbor::write_array_head(pages, c.pages.size());
    for (const ChatPageReference& page : c.pages) {
      Record entry = Record::begin(pages);
      out_cbor::write_text(entry.key(0), page.path);
      entry.optional_text(1, page.text);
      entry.finish();
    }
  }
  if (!c.unresolved.empty()) {
    Output& lines = record.key(4);
    out_cbor::write_array_head(lines, c.unresolved.size());
    for (const ChatUnresolvedLine& line : c.unresolved) {
      TAVRIN_CHECK(line.copy <= 1);
      Record entry = Record::begin(lines);
      out_cbor::write_text(entry.key(0), line.label);
      out_cbor::write_text(entry.key(1), "");
      wire::flag(entry, 2, line.flag);
      out_cbor::write_uint(entry.key(3), line.copy);
      entry.finish();
    }
  }
  if (!c.photos.empty()) {
    Output& photos = record.key(5);
    out_cbor::write_array_head(photos, c.photos.size());
    for (const ChatColumnPhoto& photo : c.photos) {
      Record entry = Record::begin(photos);
      attachment(entry.key(0), photo.attachment);
      out_cbor::write_text(entry.key(1), photo.name);
      entry.finish();
    }
  }
  record.finish();
}

void clock_format(Output& out, const ChatClockFormat& c) {
  TAVRIN_CHECK(c.kind <= 2);
  Record record = Record::begin(out);
  out_cbor::write_uint(record.key(0), c.kind);
  if (c.style) {
    TAVRIN_CHECK(*c.style <= 3);
    out_cbor::write_uint(record.key(1), *c.style);
  }
  wire::flag(record, 2, c.flag);
  record.optional_f64(3, c.real);
  record.optional_text(4, c.first);
  record.optional_text(5, c.second);
  record.finish();
}

void optional_clock(Output& out, const std::optional<ChatClockFormat>& c) {
  if (c) {
    clock_format(out, *c);
  } else {
    out_cbor::write_null(out);
  }
}

void reference_card(Output& out, const ChatReferenceCard& card) {
  Record record = Record::begin(out);
  out_cbor::write_text(record.key(0), card.url);
  Output& face = record.key(1);
  if (card.titled) {
    case_head(face, 3, 0);
    out_cbor::write_text(face, card.face_first);
    out_cbor::write_text(face, card.face_second);
    wire::texts(face, card.face_lines);
  } else {
    case_head(face, 1, 1);
    out_cbor::write_text(face, card.face_first);
  }
  Output& form = record.key(2);
  TAVRIN_CHECK(card.form <= 3);
  switch (card.form) {
    case 1:
      case_head(form, 2, 1);
      picture(form, card.picture);
      out_cbor::write_array_head(form, card.detail_lines.size());
      for (const ChatReferenceDetailLine& line : card.detail_lines) {
        TAVRIN_CHECK(line.line <= 3);
        if (line.line == 1) {
          case_head(form, 1, 1);
          picture(form, line.picture);
        } else {
          case_head(form, 0, line.line);
        }
      }
      break;
    case 2:
      case_head(form, 1, 2);
      if (card.front) {
        case_head(form, 1, 1);
        out_cbor::write_array_head(form, card.front->size());
        for (const ChatPictureNumber& number : *card.front) picture(form, number);
      } else {
        case_head(form, 0, 0);
      }
      break;
    default:
      case_head(form, 0, card.form);
      break;
  }
  record.finish();
}

void phone_call_card(Output& out, const ChatPhoneCallCard& card) {
  out_cbor::write_array_head(out, 6);
  out_cbor::write_text(out, card.title);
  wire::optional_text(out, card.second);
  if (const auto* format = std::get_if<ChatClockFormat>(&card.clock)) {
    case_head(out, 1, 0);
    clock_format(out, *format);
  } else if (const auto* text = std::get_if<std::string>(&card.clock)) {
    case_head(out, 1, 1);
    out_cbor::write_text(out, *text);
  } else {
    out_cbor::write_null(out);
  }
  wire::optional_text(out, card.fourth);
  TAVRIN_CHECK(card.window <= 3);
  switch (card.window) {
    case 0:
      case_head(out, 1, 0);
      if (card.blank) {
        case_head(out, 0, 1);
      } else {
        case_head(out, 2, 0);
        out_cbor::write_text(out, card.window_first);
        out_cbor::write_text(out, card.window_second);
      }
      break;
    case 2:
      case_head(out, 1, 2);
      out_cbor::write_array_head(out, card.lines.size());
      for (const ChatCallLine& line : card.lines) {
        TAVRIN_CHECK(line.speaker <= 1 && line.mark <= 1 && line.joins <= 3);
        wire::tuple(out, line.first, line.speaker, line.second, line.mark, line.joins);
      }
      break;
    default:
      case_head(out, 2, card.window);
      out_cbor::write_text(out, card.window_first);
      out_cbor::write_text(out, card.window_second);
      break;
  }
  out_cbor::write_bool(out, card.flag);
}

// What a row's kind decides about its other keys.
enum class Family : std::uint8_t { bubble, system, request, other };

struct KindWriter {
  Output& out;
  Family operator()(const ChatPlainRow& r) const {
    TAVRIN_CHECK(r.kind == 0 || r.kind == 1 || r.kind == 2 || r.kind == 5 || r.kind == 9);
    if (r.kind == 2) {
      case_head(out, 0, 2);
    } else {
      case_head(out, 1, r.kind);
      out_cbor::write_text(out, r.text);
    }
    return Family::other;
  }
  Family operator()(const ChatUserBubble& r) const {
    case_head(out, 11, 3);
    out_cbor::write_text(out, r.text);
    column(out, r.column);
    optional_reply(out, r.reply);
    ranges(out, r.ranges);
    link_preview(out, r.link_preview);
    out_cbor::write_bool(out, r.flag);
    wire::optional_text(out, r.text7);
    if (r.delivery) {
      TAVRIN_CHECK(r.delivery->kind <= 3);
      wire::tuple(out, r.delivery->kind, r.delivery->label);
    } else {
      out_cbor::write_null(out);
    }
    if (r.send_state) {
      TAVRIN_CHECK(*r.send_state <= 2);
      out_cbor::write_uint(out, *r.send_state);
    } else {
      out_cbor::write_null(out);
    }
    wire::optional_text(out, r.text10);
    out_cbor::write_bool(out, r.flag11);
    return Family::bubble;
  }
  Family operator()(const ChatIncomingBubble& r) const {
    case_head(out, 6, 4);
    out_cbor::write_text(out, r.text);
    column(out, r.column);
    optional_reply(out, r.reply);
    ranges(out, r.ranges);
    link_preview(out, r.link_preview);
    wire::optional_text(out, r.text6);
    return Family::bubble;
  }
  Family operator()(const ChatSystemRow& r) const {
    case_head(out, 3, 6);
    out_cbor::write_text(out, r.text);
    if (!r.notice) {
      out_cbor::write_null(out);
    } else {
      Record notice = Record::begin(out);
      if (*r.notice) {
        Record link = Record::begin(notice.key(0));
        out_cbor::write_text(link.key(0), (*r.notice)->first);
        wire::flag(link, 1, (*r.notice)->second);
        link.finish();
      }
      notice.finish();
    }
    if (r.continue_control) {
      TAVRIN_CHECK(r.continue_control->state <= 2);
      wire::tuple(out, r.continue_control->label, r.continue_control->action, r.continue_control->state);
    } else {
      out_cbor::write_null(out);
    }
    return Family::system;
  }
  Family operator()(const ChatAttachmentBubble& r) const {
    case_head(out, 2, 7);
    column(out, r.column);
    optional_reply(out, r.reply);
    return Family::bubble;
  }
  Family operator()(const ChatTextBubble& r) const {
    case_head(out, 11, 8);
    out_cbor::write_uint(out, r.number);
    out_cbor::write_array_head(out, r.blocks.size());
    for (const ChatBlock& block : r.blocks) encode_chat_block(block, out);
    optional_reply(out, r.reply);
    wire::optional_text(out, r.text4);
    link_preview(out, r.link_preview);
    out_cbor::write_map_head(out, 0);  // the button taps
    wire::optional_text(out, r.text7);
    out_cbor::write_bool(out, r.flag);
    out_cbor::write_array_head(out, r.mini_apps.size());
    for (const ChatMiniAppCard& card : r.mini_apps) {
      TAVRIN_CHECK(card.preview <= 2);
      Record record = Record::begin(out);
      out_cbor::write_text(record.key(0), card.url);
      out_cbor::write_text(record.key(1), card.title);
      out_cbor::write_text(record.key(2), card.icon);
      out_cbor::write_text(record.key(3), card.caption);
      wire::flag(record, 4, card.flag);
      Output& preview = record.key(5);
      if (card.preview == 2) {
        case_head(preview, 1, 2);
        out_cbor::write_uint(preview, card.preview_number);
      } else {
        case_head(preview, 0, card.preview);
      }
      record.finish();
    }
    out_cbor::write_array_head(out, r.openings.size());
    for (const ChatReferenceOpening& opening : r.openings) {
      Record record = Record::begin(out);
      out_cbor::write_text(record.key(0), opening.url);
      Output& opens = record.key(1);
      if (opening.opens) {
        case_head(opens, 1, 1);
        out_cbor::write_text(opens, *opening.opens);
      } else {
        case_head(opens, 0, 0);
      }
      record.finish();
    }
    out_cbor::write_array_head(out, r.cards.size());
    for (const ChatReferenceCard& card : r.cards) reference_card(out, card);
    return Family::bubble;
  }
  Family operator()(const ChatRequestCard& r) const {
    case_head(out, 3, 10);
    out_cbor::write_array_head(out, 0);  // the requests
    Record answer = Record::begin(out);
    out_cbor::write_text(answer.key(0), "");
    answer.finish();
    if (r.unserved) {
      Record record = Record::begin(out);
      record.optional_text(0, r.unserved->first);
      out_cbor::write_text(record.key(1), r.unserved->second);
      record.finish();
    } else {
      out_cbor::write_null(out);
    }
    return Family::request;
  }
  Family operator()(const ChatSubagentCard& r) const {
    case_head(out, 4, 11);
    out_cbor::write_text(out, r.first);
    out_cbor::write_text(out, r.second);
    if (!r.status) {
      out_cbor::write_null(out);
    } else {
      const ChatSubagentStatus& status = *r.status;
      TAVRIN_CHECK(status.status <= 2);
      switch (status.status) {
        case 0:
          case_head(out, 3, 0);
          encode_chat_inline_text(status.inline_text, out);
          optional_clock(out, status.clock);
          out_cbor::write_text(out, status.text);
          break;
        case 1:
          case_head(out, 1, 1);
          out_cbor::write_text(out, status.text);
          break;
        default:
          case_head(out, 2, 2);
          out_cbor::write_text(out, status.text);
          optional_clock(out, status.clock);
          break;
      }
    }
    if (r.activity) {
      case_head(out, 1, 1);
      out_cbor::write_text(out, *r.activity);
    } else {
      case_head(out, 0, 0);
    }
    return Family::other;
  }
  Family operator()(const ChatPhoneCallCard& r) const {
    case_head(out, 1, 12);
    phone_call_card(out, r);
    return Family::other;
  }
};

// Writes one row; `card` is the row's entry of the update's mounted cards.
void row(Output& out, const ChatRow& r, std::optional<std::uint64_t> card) {
  TAVRIN_CHECK(r.joins <= 3 && r.side <= 1);
  Record record = Record::begin(out);
  out_cbor::write_text(record.key(0), r.id);
  const Family family = std::visit(KindWriter{record.key(1)}, r.kind);
  Output& gap = record.key(2);
  if (r.gap) {
    TAVRIN_CHECK(r.gap->base <= 3);
    case_head(gap, 2, 1);
    out_cbor::write_uint(gap, r.gap->base);
    out_cbor::write_array_head(gap, r.gap->floors.size());
    for (const std::uint8_t floor : r.gap->floors) out_cbor::write_uint(gap, floor);
  } else {
    case_head(gap, 0, 0);
  }
  out_cbor::write_uint(record.key(3), r.joins);
  Output& elevation = record.key(4);
  out_cbor::write_array_head(elevation, 3);
  for (const std::uint8_t level : r.elevation) {
    TAVRIN_CHECK(level <= 1);
    out_cbor::write_uint(elevation, level);
  }
  if (r.sender) {
    TAVRIN_CHECK(r.sender->sender <= 3);
    Output& sender = record.key(5);
    if (r.sender->sender == 1) {
      case_head(sender, 1, 1);
      wire::optional_text(sender, r.sender->name);
    } else {
      case_head(sender, 0, r.sender->sender);
    }
  }
  if (family == Family::bubble) out_cbor::write_uint(record.key(6), r.side);
  if (r.portrait) {
    TAVRIN_CHECK(r.portrait->owner <= 1);
    Record portrait = Record::begin(record.key(7));
    out_cbor::write_uint(portrait.key(0), r.portrait->owner);
    portrait.optional_text(1, r.portrait->first);
    portrait.optional_text(2, r.portrait->second);
    out_cbor::write_text(portrait.key(3), r.portrait->label);
    wire::flag(portrait, 4, r.portrait->flag);
    portrait.finish();
  }
  wire::flag(record, 8, r.flag);
  record.optional_text(9, r.text);
  if (!r.badges.empty()) {
    Output& badges = record.key(10);
    out_cbor::write_array_head(badges, r.badges.size());
    for (const auto& [first, second] : r.badges) {
      wire::tuple(badges, first, second);
    }
  }
  Record menu = Record::begin(record.key(11));
  menu.optional_text(0, r.menu.text0);
  wire::flag(menu, 1, r.menu.flag);
  menu.optional_text(2, r.menu.text2);
  if (!r.menu.items.empty()) wire::texts(menu.key(3), r.menu.items);
  menu.optional_text(4, r.menu.text4);
  menu.finish();
  if (card && (family == Family::system || family == Family::request)) {
    Output& place = record.key(12);
    wire::tuple(place, *card, family == Family::system ? 1u : 0u);
  }
  record.finish();
}

void reply_or_absent(Record& record, std::uint64_t key, const std::optional<ChatReplyRecord>& value) {
  if (value) reply(record.key(key), *value);
}

void composer_state(Output& out, const ChatComposerState& s) {
  static constexpr std::uint8_t kSendOnWire[] = {0, 1, 3, 2};
  TAVRIN_CHECK(s.input <= 2 && s.send <= 3 && s.call_button <= 2 && s.dictation_phase <= 3 && s.microphone <= 2);
  Record record = Record::begin(out);
  out_cbor::write_text(record.key(0), s.placeholder);
  out_cbor::write_uint(record.key(1), s.input);
  reply_or_absent(record, 2, s.reply);
  out_cbor::write_uint(record.key(3), kSendOnWire[s.send]);
  if (s.alert) {
    Output& alert = record.key(4);
    wire::tuple(alert, s.alert->first, s.alert->second, s.alert->third, s.alert->number);
  }
  Output& labels = record.key(5);
  out_cbor::write_array_head(labels, s.labels.size());
  for (const std::string& label : s.labels) out_cbor::write_text(labels, label);
  out_cbor::write_uint(record.key(6), s.call_button);
  Record queue = Record::begin(record.key(7));
  out_cbor::write_uint(queue.key(0), s.add_open ? 1 : 0);
  if (!s.attachments.empty()) {
    Output& list = queue.key(1);
    out_cbor::write_array_head(list, s.attachments.size());
    for (const ChatQueuedAttachment& a : s.attachments) {
      TAVRIN_CHECK(a.state <= 4 && a.family <= 9);
      Record entry = Record::begin(list);
      out_cbor::write_text(entry.key(0), a.id);
      out_cbor::write_text(entry.key(1), a.name);
      out_cbor::write_text(entry.key(2), a.suffix);
      out_cbor::write_uint(entry.key(3), a.state);
      out_cbor::write_uint(entry.key(4), a.family);
      wire::flag(entry, 5, a.flag5);
      out_cbor::write_text(entry.key(6), a.mark_label);
      wire::flag(entry, 7, a.flag7);
      entry.finish();
    }
  }
  queue.optional_text(2, s.queue_text);
  if (s.add_open) {
    TAVRIN_CHECK(s.photo_limit >= 1);
    out_cbor::write_uint(queue.key(3), s.photo_limit);
  }
  queue.finish();
  Record dictation = Record::begin(record.key(8));
  out_cbor::write_uint(dictation.key(0), s.dictation_phase);
  out_cbor::write_text(dictation.key(1), s.pill_label);
  out_cbor::write_text(dictation.key(2), s.cancel_label);
  out_cbor::write_uint(dictation.key(3), s.microphone);
  dictation.finish();
  record.finish();
}

void search_state(Output& out, const ChatSearchState& s) {
  Record record = Record::begin(out);
  Output& place = record.key(0);
  TAVRIN_CHECK(s.list_place <= 3);
  if (s.list_place <= 1) {
    case_head(place, 1, 2);
    out_cbor::write_bool(place, s.list_place == 1);
  } else {
    case_head(place, 0, s.list_place == 2 ? 0 : 1);
  }
  if (s.mode) {
    const ChatSearchMode& mode = *s.mode;
    Record m = Record::begin(record.key(1));
    m.optional_text(0, mode.first);
    m.optional_text(1, mode.second);
    wire::flag(m, 2, mode.flag2);
    wire::flag(m, 3, mode.flag3);
    out_cbor::write_text(m.key(4), mode.older_label);
    out_cbor::write_text(m.key(5), mode.newer_label);
    if (mode.calendar) {
      const ChatSearchCalendar& c = *mode.calendar;
      Record calendar = Record::begin(m.key(6));
      out_cbor::write_text(calendar.key(0), c.title);
      wire::texts(calendar.key(1), c.weekdays);
      Output& weeks = calendar.key(2);
      out_cbor::write_array_head(weeks, c.weeks.size());
      for (const auto& week : c.weeks) {
        out_cbor::write_array_head(weeks, week.size());
        for (const auto& slot : week) {
          if (!slot) {
            out_cbor::write_null(weeks);
            continue;
          }
          TAVRIN_CHECK(slot->face <= 2);
          wire::tuple(weeks, static_cast<double>(slot->day), slot->second, slot->third, slot->fourth, slot->face,
                      slot->flag, slot->text);
        }
      }
      wire::flag(calendar, 3, c.flag3);
      wire::flag(calendar, 4, c.flag4);
      wire::flag(calendar, 5, c.flag5);
      out_cbor::write_text(calendar.key(6), c.jump_label);
      out_cbor::write_text(calendar.key(7), c.older_label);
      out_cbor::write_text(calendar.key(8), c.newer_label);
      calendar.finish();
    }
    out_cbor::write_text(m.key(7), mode.calendar_label);
    out_cbor::write_text(m.key(8), mode.keyboard_label);
    m.finish();
  }
  Record tail = Record::begin(record.key(2));
  wire::flag(tail, 0, s.tail_first);
  wire::flag(tail, 1, s.tail_second);
  tail.finish();
  record.finish();
}

void feed_update(Output& out, const ChatFeedUpdate& u) {
  std::size_t next_card = 0;
  const auto card_of_next_row = [&]() -> std::optional<std::uint64_t> {
    if (next_card >= u.cards.size()) return std::nullopt;
    return u.cards[next_card++];
  };
  Record record = Record::begin(out);
  if (!u.edits.empty()) {
    Output& edits = record.key(0);
    out_cbor::write_array_head(edits, u.edits.size());
    for (const ChatRowEdit& edit : u.edits) {
      TAVRIN_CHECK(edit.edit <= 2);
      if (edit.edit == 2) {
        TAVRIN_CHECK(edit.rows.size() == 1);
        case_head(edits, 2, 2);
        out_cbor::write_uint(edits, edit.first);
        row(edits, edit.rows.front(), card_of_next_row());
        continue;
      }
      if (edit.edit == 1) {
        case_head(edits, 3, 1);
        out_cbor::write_uint(edits, edit.first);
        out_cbor::write_uint(edits, edit.second);
      } else {
        case_head(edits, 1, 0);
      }
      out_cbor::write_array_head(edits, edit.rows.size());
      for (const ChatRow& r : edit.rows) row(edits, r, card_of_next_row());
    }
  }
  Record status = Record::begin(record.key(1));
  out_cbor::write_text(status.key(0), u.status.title);
  out_cbor::write_text(status.key(1), u.status.character);
  wire::flag(status, 2, u.status.flag);
  out_cbor::write_uint(status.key(3), u.status.unread);
  if (u.status.response) {
    const auto& response = *u.status.response;
    TAVRIN_CHECK(response.side <= 1);
    Record mark = Record::begin(status.key(4));
    if (response.activity) {
      Output& activity = mark.key(0);
      TAVRIN_CHECK(response.activity->first <= 3);
      if (response.activity->first >= 2) {
        case_head(activity, 1, response.activity->first);
        out_cbor::write_text(activity, response.activity->second);
      } else {
        case_head(activity, 0, response.activity->first);
      }
    }
    out_cbor::write_uint(mark.key(1), response.side);
    wire::flag(mark, 2, response.flag);
    mark.finish();
  }
  status.finish();
  if (!u.steps.empty()) {
    Output& steps = record.key(2);
    out_cbor::write_array_head(steps, u.steps.size());
    for (const ChatStand& stand : u.steps) {
      TAVRIN_CHECK(stand.stand <= 2 && stand.motion <= 1);
      case_head(steps, 1, 0);
      switch (stand.stand) {
        case 0:
          case_head(steps, 1, 0);
          out_cbor::write_uint(steps, stand.motion);
          break;
        case 1:
          case_head(steps, 1, 1);
          out_cbor::write_text(steps, stand.row);
          break;
        default:
          case_head(steps, 2, 2);
          out_cbor::write_text(steps, stand.row);
          out_cbor::write_uint(steps, stand.motion);
          break;
      }
    }
  }
  Output& composer = record.key(3);
  if (!u.composer) {
    case_head(composer, 0, 0);
  } else {
    case_head(composer, 2, 1);
    composer_state(composer, u.composer->state);
    if (!u.composer->body_change) {
      out_cbor::write_null(composer);
    } else {
      const ChatBodyChange& change = *u.composer->body_change;
      TAVRIN_CHECK(change.change <= 2);
      case_head(composer, 1, change.change);
      if (change.change == 1) {
        out_cbor::write_uint(composer, change.number);
      } else {
        out_cbor::write_text(composer, change.text);
      }
    }
  }
  search_state(record.key(4), u.search);
  if (!u.arrivals.empty()) {
    Output& arrivals = record.key(5);
    out_cbor::write_array_head(arrivals, u.arrivals.size());
    for (const ChatArrival& arrival : u.arrivals) {
      TAVRIN_CHECK(arrival.rise <= 1);
      Record entry = Record::begin(arrivals);
      out_cbor::write_text(entry.key(0), arrival.row);
      out_cbor::write_uint(entry.key(1), arrival.rise);
      out_cbor::write_f64(entry.key(2), arrival.first_opacity);
      wire::flag(entry, 3, arrival.flag);
      out_cbor::write_f64(entry.key(4), arrival.anchor_x);
      out_cbor::write_f64(entry.key(5), arrival.anchor_y);
      entry.finish();
    }
  }
  record.finish();
}

struct KindOf {
  std::uint64_t operator()(const ChatFeedUpdated&) const { return 20; }
  std::uint64_t operator()(const ChatFeedEnded&) const { return 21; }
  std::uint64_t operator()(const ChatFilmCame&) const { return 48; }
  std::uint64_t operator()(const ChatDictationLevels&) const { return 65; }
  std::uint64_t operator()(const ChatRowPhotoQrLinked&) const { return 78; }
};

struct Encode {
  Output& out;
  void operator()(const ChatFeedUpdated& m) const {
    case_head(out, 2, 20);
    out_cbor::write_uint(out, m.feed);
    feed_update(out, m.update);
  }
  void operator()(const ChatFeedEnded& m) const { wire::message(out, 21, m.feed); }
  void operator()(const ChatFilmCame& m) const {
    case_head(out, 1, 48);
    out_cbor::write_array_head(out, 3);
    wire::places(out, m.feed, m.row, m.photo);
  }
  void operator()(const ChatDictationLevels& m) const {
    case_head(out, 4, 65);
    out_cbor::write_uint(out, m.feed);
    out_cbor::write_uint(out, m.sequence);
    out_cbor::write_array_head(out, m.levels.size());
    for (const double level : m.levels) out_cbor::write_f64(out, level);
    out_cbor::write_uint(out, m.span_ms);
  }
  void operator()(const ChatRowPhotoQrLinked& m) const {
    case_head(out, 3, 78);
    wire::places(out, m.feed, m.photo);
    encode_photo_qr_chip(m.chip, out);
  }
};

}  // namespace

std::uint64_t ChatFeedDrawing::kind() const { return std::visit(KindOf{}, message); }

void encode_message(const ChatFeedDrawing& m, Output& out) { std::visit(Encode{out}, m.message); }

}  // namespace tavrin::drawing_wire
