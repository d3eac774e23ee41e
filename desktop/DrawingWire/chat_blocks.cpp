#include "desktop/DrawingWire/chat_blocks.h"

namespace tavrin::desktop::drawing_wire {

bool markdown::Card::operator==(const Card& other) const {
  return blocks == other.blocks && numbers == other.numbers;
}

namespace decode {
namespace {

using R = DrawingWireReader;
using read::case_number;
using read::case_of;

ChatInlineRun run(R& reader) {
  const std::int32_t at = reader.position();
  auto record = DrawingWireRecord::read(reader);
  std::optional<std::uint32_t> start, end;
  ChatInlineRun run;
  while (auto key = record.try_read_key(reader)) {
    switch (*key) {
      case 0: start = read::unsigned32(reader); break;
      case 1: end = read::unsigned32(reader); break;
      case 2:
        run.intents = read::list<ChatInlineIntent>(
            reader, [](R& r) { return case_of<ChatInlineIntent>(r, 3, "a case of an inline intent"); });
        break;
      case 3: run.link = reader.read_text(); break;
      default: reader.skip();
    }
  }
  run.start = read::required(start, at, "an inline run with a start");
  run.end = read::required(end, at, "an inline run with an end");
  return run;
}

ChatMarkdownListItem list_item(R& reader) {
  const std::int32_t at = reader.position();
  auto record = DrawingWireRecord::read(reader);
  std::optional<std::uint32_t> depth;
  std::optional<ChatInlineText> text;
  ChatMarkdownListItem item;
  while (auto key = record.try_read_key(reader)) {
    switch (*key) {
      case 0: depth = read::unsigned32(reader); break;
      case 1: item.number = read::unsigned32(reader); break;
      case 2: item.flag = reader.read_bool(); break;
      case 3: text = inline_text(reader); break;
      default: reader.skip();
    }
  }
  item.depth = read::required(depth, at, "a list item with a depth");
  item.text = read::required(std::move(text), at, "a list item with a text");
  return item;
}

ChatButtonKind button_action(R& reader) {
  return read::places(reader, [](DrawingWirePlaces& p, R& r) -> ChatButtonKind {
    p.next(r);
    if (case_number(r, 1, "a case of a button's action") == 0) {
      // The prompt's text and number are checked against the format and not kept.
      p.next(r);
      r.read_text();
      p.next(r);
      const bool flag = r.read_bool();
      p.next(r);
      if (!r.try_read_null()) read::unsigned32(r);
      return chat_button::Prompt{flag};
    }
    p.next(r);
    return chat_button::AppReference{app_reference(r)};
  });
}

ChatButtonStanding button_standing(R& reader) {
  return read::places(reader, [](DrawingWirePlaces& p, R& r) -> ChatButtonStanding {
    p.next(r);
    switch (case_number(r, 3, "a case of a button's standing")) {
      case 0: return chat_button::Open{};
      case 1: p.next(r); return chat_button::Sent{r.read_text()};
      case 2: return chat_button::Closed{};
      default: return chat_button::Absent{};
    }
  });
}

ChatMarkdownButton button(R& reader) {
  const std::int32_t at = reader.position();
  auto record = DrawingWireRecord::read(reader);
  std::optional<std::string> label;
  std::optional<ChatButtonKind> action;
  std::optional<std::uint32_t> number;
  std::optional<ChatButtonStanding> standing;
  ChatMarkdownButton b;
  while (auto key = record.try_read_key(reader)) {
    switch (*key) {
      case 0: b.text = reader.read_text(); break;
      case 1: label = reader.read_text(); break;
      case 2: action = button_action(reader); break;
      case 3: number = read::unsigned32(reader); break;
      case 4: standing = button_standing(reader); break;
      default: reader.skip();
    }
  }
  b.label = read::required(std::move(label), at, "a button with a label");
  b.action = read::required(std::move(action), at, "a button with an action");
  b.number = read::required(number, at, "a button with its number");
  b.standing = read::required(std::move(standing), at, "a button with its standing");
  return b;
}

std::vector<ChatMarkdownButton> buttons(R& reader) { return read::list<ChatMarkdownButton>(reader, button); }

std::vector<ChatInlineText> inline_texts(R& reader) { return read::list<ChatInlineText>(reader, inline_text); }

// An image's inline text followed by a text that is checked and not kept.
ChatInlineText image_places(DrawingWirePlaces& p, R& r) {
  p.next(r);
  ChatInlineText text = inline_text(r);
  p.next(r);
  r.read_text();
  return text;
}

}  // namespace

ChatInlineRange inline_range(R& reader) {
  return read::places(reader, [](DrawingWirePlaces& p, R& r) {
    ChatInlineRange range;
    p.next(r);
    range.start = read::unsigned32(r);
    p.next(r);
    range.end = read::unsigned32(r);
    return range;
  });
}

std::vector<ChatInlineRange> inline_ranges(R& reader) { return read::list<ChatInlineRange>(reader, inline_range); }

ChatInlineText inline_text(R& reader) {
  const std::int32_t at = reader.position();
  auto record = DrawingWireRecord::read(reader);
  std::optional<std::string> text;
  ChatInlineText out;
  while (auto key = record.try_read_key(reader)) {
    switch (*key) {
      case 0: text = reader.read_text(); break;
      case 1: out.runs = read::list<ChatInlineRun>(reader, run); break;
      case 2: out.ranges = inline_ranges(reader); break;
      default: reader.skip();
    }
  }
  out.text = read::required(std::move(text), at, "an inline text with its text");
  return out;
}

ChatAppReferenceValue app_reference(R& reader) {
  const std::int32_t at = reader.position();
  auto record = DrawingWireRecord::read(reader);
  std::optional<std::string> url;
  std::optional<std::uint8_t> kind;
  std::optional<ChatAppReferenceSoleFaceValue> face;
  ChatAppReferenceValue v;
  while (auto key = record.try_read_key(reader)) {
    switch (*key) {
      case 0: url = reader.read_text(); break;
      case 1: kind = static_cast<std::uint8_t>(case_number(reader, 7, "a case of an app reference's kind")); break;
      case 2: v.flag = reader.read_bool(); break;
      case 3:
        face = case_of<ChatAppReferenceSoleFaceValue>(reader, 4, "a case of a sole app reference's face");
        break;
      default: reader.skip();
    }
  }
  v.url = read::required(std::move(url), at, "an app reference with a URL");
  v.kind = read::required(kind, at, "an app reference with a kind");
  v.sole_face = read::required(face, at, "an app reference with its sole face");
  return v;
}

ChatMarkdownBlock chat_block(R& reader) {
  return read::places(reader, [](DrawingWirePlaces& p, R& r) -> ChatMarkdownBlock {
    p.next(r);
    const std::int32_t at = r.position();
    const std::uint64_t which = read::unsigned64(r);
    constexpr const char* kCase = "a case of a markdown block";
    if (which == 13 || which > 14) throw R::malformed(at, kCase);
    switch (which) {
      case 0: p.next(r); return {markdown::Paragraph{inline_text(r)}};
      case 1: {
        markdown::Heading h;
        p.next(r);
        h.level = static_cast<std::uint8_t>(case_number(r, 255, "a heading's level within 8 bits"));
        p.next(r);
        h.text = inline_text(r);
        p.next(r);
        h.second = read::optional_text(r);
        return {std::move(h)};
      }
      case 2: p.next(r); return {markdown::List{read::list<ChatMarkdownListItem>(r, list_item)}};
      case 3: p.next(r); return {markdown::Quote{inline_text(r)}};
      case 4: {
        markdown::CodeBlock c;
        p.next(r);
        c.code = r.read_text();
        p.next(r);
        c.language = read::optional_text(r);
        return {std::move(c)};
      }
      case 5: return {markdown::Rule{}};
      case 6: {
        markdown::Table t;
        p.next(r);
        t.header = inline_texts(r);
        p.next(r);
        t.rows = read::list<std::vector<ChatInlineText>>(r, inline_texts);
        p.next(r);
        t.alignments = read::list<ChatMarkdownTableAlignmentValue>(r, [](R& rr) {
          return case_of<ChatMarkdownTableAlignmentValue>(rr, 2, "a case of a table's alignment");
        });
        return {std::move(t)};
      }
      case 7: return {markdown::Image{image_places(p, r)}};
      case 8: p.next(r); return {markdown::Buttons{buttons(r)}};
      case 9: p.next(r); return {markdown::ButtonRow{buttons(r)}};
      case 10: {
        markdown::Gallery g;
        p.next(r);
        g.images = read::list<ChatMarkdownImage>(r, [](R& rr) {
          return ChatMarkdownImage{read::places(rr, image_places)};
        });
        p.next(r);
        g.caption = inline_text(r);
        return {std::move(g)};
      }
      case 11: {
        markdown::AppReference a;
        p.next(r);
        a.reference = app_reference(r);
        p.next(r);
        a.text = r.read_text();
        return {std::move(a)};
      }
      case 12: {
        markdown::Card c;
        p.next(r);
        c.blocks = chat_blocks(r);
        p.next(r);
        c.numbers = read::list<std::uint32_t>(r, [](R& rr) { return read::unsigned32(rr); });
        return {std::move(c)};
      }
      default: return {markdown::ParagraphBreak{}};
    }
  });
}

std::vector<ChatMarkdownBlock> chat_blocks(R& reader) { return read::list<ChatMarkdownBlock>(reader, chat_block); }

}  // namespace decode
}  // namespace tavrin::desktop::drawing_wire
