#include "desktop/DrawingWire/chat_rows.h"

namespace tavrin::desktop::drawing_wire {
namespace decode {
namespace {

using R = DrawingWireReader;
using P = DrawingWirePlaces;
using read::case_number;
using read::case_of;

std::optional<std::string> optional_text_place(P& p, R& r) {
  p.next(r);
  return read::optional_text(r);
}

std::optional<ChatRowReply> optional_reply(P& p, R& r) {
  p.next(r);
  if (r.try_read_null()) return std::nullopt;
  return chat_reply(r);
}

std::optional<ChatRowLinkPreview> optional_link_preview(P& p, R& r) {
  p.next(r);
  if (r.try_read_null()) return std::nullopt;
  return link_preview(r);
}

// The button taps of a text row: a map whose content is passed over whole.
void pass_over_button_taps(R& reader) {
  const std::int32_t at = reader.position();
  if (reader.peek_form() != DrawingWireForm::Map) throw R::malformed(at, "a map");
  reader.skip();
}

row_kind::UserBubble user_bubble(P& p, R& r) {
  row_kind::UserBubble b;
  b.text = p.read_text(r);
  p.next(r);
  b.attachments = attachment_column(r);
  b.reply = optional_reply(p, r);
  p.next(r);
  b.ranges = inline_ranges(r);
  b.link_preview = optional_link_preview(p, r);
  p.next(r);
  b.place6_flag = r.read_bool();
  b.sender_label = optional_text_place(p, r);
  p.next(r);
  if (!r.try_read_null()) b.delivery = delivery_label(r);
  p.next(r);
  if (!r.try_read_null()) b.send_state = send_state(r);
  b.status_text = optional_text_place(p, r);
  p.next(r);
  b.place11_flag = r.read_bool();
  return b;
}

row_kind::IncomingBubble incoming_bubble(P& p, R& r) {
  row_kind::IncomingBubble b;
  b.text = p.read_text(r);
  p.next(r);
  b.attachments = attachment_column(r);
  b.reply = optional_reply(p, r);
  p.next(r);
  b.ranges = inline_ranges(r);
  b.link_preview = optional_link_preview(p, r);
  b.sender_label = optional_text_place(p, r);
  return b;
}

row_kind::System system_row(P& p, R& r) {
  row_kind::System s;
  s.text = p.read_text(r);
  p.next(r);
  if (!r.try_read_null()) s.notice = notice(r);
  p.next(r);
  if (!r.try_read_null()) s.continue_control = continue_control(r);
  return s;
}

row_kind::Text text_row(P& p, R& r) {
  row_kind::Text t;
  p.next(r);
  t.number = read::unsigned32(r);
  p.next(r);
  t.blocks = chat_blocks(r);
  t.reply = optional_reply(p, r);
  t.place4_text = optional_text_place(p, r);
  t.link_preview = optional_link_preview(p, r);
  p.next(r);
  pass_over_button_taps(r);
  t.sender_label = optional_text_place(p, r);
  p.next(r);
  t.place8_flag = r.read_bool();
  p.next(r);
  t.mini_apps = mini_app_cards(r);
  p.next(r);
  t.openings = reference_openings(r);
  p.next(r);
  t.references = reference_cards(r);
  return t;
}

ChatRoomRowKind row_kind_of(R& reader) {
  return read::places(reader, [](P& p, R& r) -> ChatRoomRowKind {
    p.next(r);
    switch (case_number(r, 12, "a case of a chat row's kind")) {
      case 0: return row_kind::Caption{p.read_text(r)};
      case 1: return row_kind::UnreadDivider{p.read_text(r)};
      case 2: return row_kind::RequestIntro{};
      case 3: return user_bubble(p, r);
      case 4: return incoming_bubble(p, r);
      case 5: return row_kind::BlockedBubble{p.read_text(r)};
      case 6: return system_row(p, r);
      case 7: {
        row_kind::Attachments a;
        p.next(r);
        a.column = attachment_column(r);
        a.reply = optional_reply(p, r);
        return a;
      }
      case 8: return text_row(p, r);
      case 9: return row_kind::Call{p.read_text(r)};
      case 10: return row_kind::AgentRequest{std::nullopt, request_card_places(p, r)};
      case 11: return row_kind::Subagent{subagent_places(p, r)};
      default: p.next(r); return row_kind::PhoneCall{phone_call(r)};
    }
  });
}

ChatRowGap gap(R& reader) {
  return read::places(reader, [](P& p, R& r) -> ChatRowGap {
    p.next(r);
    if (case_number(r, 1, "a case of a row's gap") == 0) return row_gap::None{};
    row_gap::After after;
    p.next(r);
    after.base = case_of<ChatRowGapBase>(r, 3, "a case of a row gap's base");
    p.next(r);
    after.floors = read::list<ChatRowGapFloor>(
        r, [](R& rr) { return case_of<ChatRowGapFloor>(rr, 1, "a case of a row gap's floor"); });
    return after;
  });
}

ChatRowFace face(R& r) { return case_of<ChatRowFace>(r, 1, "a case of a row's face"); }

ChatRowElevation elevation(R& reader) {
  return read::places(reader, [](P& p, R& r) {
    ChatRowElevation e;
    p.next(r);
    e.own = face(r);
    p.next(r);
    e.above = face(r);
    p.next(r);
    e.below = face(r);
    return e;
  });
}

ChatRowSender sender(R& reader) {
  return read::places(reader, [](P& p, R& r) -> ChatRowSender {
    p.next(r);
    switch (case_number(r, 3, "a case of a row's sender")) {
      case 0: return row_sender::User{};
      case 1: return row_sender::Member{optional_text_place(p, r)};
      case 2: return row_sender::Character{};
      default: return row_sender::PeerCharacter{};
    }
  });
}

ChatRowPortrait portrait(R& reader) {
  const std::int32_t at = reader.position();
  auto record = DrawingWireRecord::read(reader);
  ChatRowPortrait out;
  std::optional<std::uint8_t> owner;
  std::optional<std::string> label;
  while (auto key = record.try_read_key(reader)) {
    switch (*key) {
      case 0: owner = static_cast<std::uint8_t>(case_number(reader, 1, "a case of a portrait's owner")); break;
      case 1: out.key1_text = reader.read_text(); break;
      case 2: out.key2_text = reader.read_text(); break;
      case 3: label = reader.read_text(); break;
      case 4: out.key4_flag = reader.read_bool(); break;
      default: reader.skip();
    }
  }
  out.owner = read::required(owner, at, "a portrait with an owner");
  out.label = read::required(std::move(label), at, "a portrait with a label");
  return out;
}

ChatRowReactionBadge badge(R& reader) {
  return read::places(reader, [](P& p, R& r) {
    ChatRowReactionBadge b;
    b.first = p.read_text(r);
    b.second = p.read_text(r);
    return b;
  });
}

ChatRowMenu menu(R& reader) {
  auto record = DrawingWireRecord::read(reader);
  ChatRowMenu m;
  while (auto key = record.try_read_key(reader)) {
    switch (*key) {
      case 0: m.copy_text = reader.read_text(); break;
      case 1: m.offered = reader.read_bool(); break;
      case 2: m.user_reaction = reader.read_text(); break;
      case 3: m.key3_texts = read::texts(reader); break;
      case 4: m.rewind = reader.read_text(); break;
      default: reader.skip();
    }
  }
  return m;
}

enum class CardFrame : std::uint8_t { InputCard, SystemRow };
struct ReadCard {
  ScreenInstanceNumber instance;
  CardFrame frame{};
};

ReadCard read_card(R& reader) {
  return read::places(reader, [](P& p, R& r) {
    ReadCard c;
    p.next(r);
    c.instance = ScreenInstanceNumber{read::unsigned64(r)};
    p.next(r);
    c.frame = case_of<CardFrame>(r, 1, "a case of a card's frame");
    return c;
  });
}

bool is_bubble(const ChatRoomRowKind& kind) {
  return std::holds_alternative<row_kind::UserBubble>(kind) || std::holds_alternative<row_kind::IncomingBubble>(kind) ||
         std::holds_alternative<row_kind::Attachments>(kind) || std::holds_alternative<row_kind::Text>(kind);
}

}  // namespace

ChatRowReply chat_reply(R& reader) {
  const std::int32_t at = reader.position();
  auto record = DrawingWireRecord::read(reader);
  ChatRowReply reply;
  std::optional<std::string> label;
  while (auto key = record.try_read_key(reader)) {
    switch (*key) {
      case 0: label = reader.read_text(); break;
      case 1: reply.quoted_text = reader.read_text(); break;
      case 2: reply.key2_text = reader.read_text(); break;
      case 3: reply.key3_flag = reader.read_bool(); break;
      default: reader.skip();
    }
  }
  reply.label = read::required(std::move(label), at, "a reply with a label");
  return reply;
}

ChatDeliveryLabel delivery_label(R& reader) {
  return read::places(reader, [](P& p, R& r) {
    ChatDeliveryLabel d;
    p.next(r);
    d.kind = static_cast<std::uint8_t>(case_number(r, 3, "a case of a delivery label's kind"));
    d.text = p.read_text(r);
    return d;
  });
}

std::uint8_t send_state(R& reader) {
  return static_cast<std::uint8_t>(case_number(reader, 2, "a case of a send state"));
}

ChatRoomRow chat_row(R& reader) {
  const std::int32_t at = reader.position();
  auto record = DrawingWireRecord::read(reader);
  std::optional<ChatRowId> id;
  std::optional<ChatRoomRowKind> kind;
  std::optional<ChatRowGap> row_gap;
  std::optional<std::uint8_t> joins;
  std::optional<ChatRowElevation> row_elevation;
  std::optional<ChatRowSide> side;
  std::optional<ChatRowMenu> row_menu;
  std::optional<ReadCard> card;
  ChatRoomRow row;
  // Keys ascend, so a kind that is there comes right after the id (or first
  // when there is no id).
  while (auto key = record.try_read_key(reader)) {
    switch (*key) {
      case 0: id = ChatRowId{reader.read_text()}; break;
      case 1: kind = row_kind_of(reader); break;
      case 2: row_gap = gap(reader); break;
      case 3: joins = static_cast<std::uint8_t>(case_number(reader, 3, "a case of a row's joins")); break;
      case 4: row_elevation = elevation(reader); break;
      case 5: row.sender = sender(reader); break;
      case 6: side = case_of<ChatRowSide>(reader, 1, "a case of a row's side"); break;
      case 7: row.portrait = portrait(reader); break;
      case 8: row.flagged = reader.read_bool(); break;
      case 9: row.time = reader.read_text(); break;
      case 10: row.badges = read::list<ChatRowReactionBadge>(reader, badge); break;
      case 11: row_menu = menu(reader); break;
      case 12: card = read_card(reader); break;
      default: reader.skip();
    }
  }
  row.id = read::required(std::move(id), at, "a chat row with an id");
  row.kind = read::required(std::move(kind), at, "a chat row with a kind");
  row.gap = read::required(std::move(row_gap), at, "a chat row with a gap");
  row.joins = read::required(joins, at, "a chat row with its joins");
  row.elevation = read::required(row_elevation, at, "a chat row with its elevation");
  row.menu = read::required(std::move(row_menu), at, "a chat row with a menu");

  if (is_bubble(row.kind)) {
    const ChatRowSide s = read::required(side, at, "a bubble row with its side");
    std::visit(
        [s](auto& k) {
          if constexpr (requires { k.side; }) k.side = s;
        },
        row.kind);
  } else if (side) {
    throw R::malformed(at, "a side on a bubble row only");
  }

  auto* system = std::get_if<row_kind::System>(&row.kind);
  auto* request = std::get_if<row_kind::AgentRequest>(&row.kind);
  if (card) {
    if (!system && !request) throw R::malformed(at, "a card on a system row or an agent request only");
    const CardFrame frame = system ? CardFrame::SystemRow : CardFrame::InputCard;
    if (card->frame != frame) throw R::malformed(at, "a card in the frame of its row's kind");
    (system ? system->card : request->card) = ChatRowCard{card->instance};
  }
  return row;
}

}  // namespace decode
}  // namespace tavrin::desktop::drawing_wire
