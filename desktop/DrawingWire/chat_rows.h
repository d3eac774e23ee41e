#pragma once

// One row of a chat feed as the core writes it (captions, unread dividers,
// bubbles, system lines, attachment rows, the agent's text rows, calls, agent
// requests, subagent and phone-call cards) with the small records every row
// carries, the reply quote that bubbles and the composer show, and the
// delivery label of the user's own bubbles. Fields whose meaning belongs to
// the chat views are carried unchanged under the names of their places.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "desktop/DrawingWire/chat_attachments.h"
#include "desktop/DrawingWire/chat_blocks.h"
#include "desktop/DrawingWire/chat_cards.h"
#include "desktop/DrawingWire/drawing_wire_reader.h"
#include "desktop/DrawingWire/wire_records.h"

namespace tavrin::desktop::drawing_wire {

struct ChatRowId {
  std::string text;
  bool operator==(const ChatRowId&) const = default;
};

struct ChatRowReply {
  std::string label;
  std::optional<std::string> quoted_text;
  std::optional<std::string> key2_text;
  bool key3_flag = false;
  bool operator==(const ChatRowReply&) const = default;
};

struct ChatDeliveryLabel {
  std::uint8_t kind = 0;  // 0..3
  std::string text;
  bool operator==(const ChatDeliveryLabel&) const = default;
};

enum class ChatRowGapBase : std::uint8_t { Entry, Grouped, Attachment, Card };
enum class ChatRowGapFloor : std::uint8_t { ElevatedCard, ReactionBadge };
namespace row_gap {
struct None {
  bool operator==(const None&) const = default;
};
struct After {
  ChatRowGapBase base{};
  std::vector<ChatRowGapFloor> floors;
  bool operator==(const After&) const = default;
};
}  // namespace row_gap
using ChatRowGap = std::variant<row_gap::None, row_gap::After>;

enum class ChatRowFace : std::uint8_t { Sunken, Elevated };
struct ChatRowElevation {
  ChatRowFace own{}, above{}, below{};
  bool operator==(const ChatRowElevation&) const = default;
};

namespace row_sender {
struct User {
  bool operator==(const User&) const = default;
};
struct Member {
  std::optional<std::string> name;
  bool operator==(const Member&) const = default;
};
struct Character {
  bool operator==(const Character&) const = default;
};
struct PeerCharacter {
  bool operator==(const PeerCharacter&) const = default;
};
}  // namespace row_sender
using ChatRowSender = std::variant<row_sender::User, row_sender::Member, row_sender::Character, row_sender::PeerCharacter>;

enum class ChatRowSide : std::uint8_t { Leading, Trailing };

struct ChatRowPortrait {
  std::uint8_t owner = 0;  // 0..1
  std::optional<std::string> key1_text, key2_text;
  std::string label;
  bool key4_flag = false;
  bool operator==(const ChatRowPortrait&) const = default;
};

struct ChatRowReactionBadge {
  std::string first, second;
  bool operator==(const ChatRowReactionBadge&) const = default;
};

struct ChatRowMenu {
  std::optional<std::string> copy_text;
  bool offered = false;
  std::optional<std::string> user_reaction;
  std::vector<std::string> key3_texts;
  std::optional<std::string> rewind;
  bool operator==(const ChatRowMenu&) const = default;
};

// The card of a system row or an agent request: the screen instance whose
// render tree draws it.
struct ChatRowCard {
  ScreenInstanceNumber instance;
  bool operator==(const ChatRowCard&) const = default;
};

namespace row_kind {
struct Caption {
  std::string text;
  bool operator==(const Caption&) const = default;
};
struct UnreadDivider {
  std::string text;
  bool operator==(const UnreadDivider&) const = default;
};
struct RequestIntro {
  bool operator==(const RequestIntro&) const = default;
};
struct UserBubble {
  std::string text;
  ChatAttachmentColumn attachments;
  std::optional<ChatRowReply> reply;
  std::vector<ChatInlineRange> ranges;
  std::optional<ChatRowLinkPreview> link_preview;
  bool place6_flag = false;  // keeps the upper corners from joining the row above
  std::optional<std::string> sender_label;
  std::optional<ChatDeliveryLabel> delivery;
  std::optional<std::uint8_t> send_state;  // 0..2
  std::optional<std::string> status_text;
  bool place11_flag = false;
  ChatRowSide side{};
  bool operator==(const UserBubble&) const = default;
};
struct IncomingBubble {
  std::string text;
  ChatAttachmentColumn attachments;
  std::optional<ChatRowReply> reply;
  std::vector<ChatInlineRange> ranges;
  std::optional<ChatRowLinkPreview> link_preview;
  std::optional<std::string> sender_label;
  ChatRowSide side{};
  bool operator==(const IncomingBubble&) const = default;
};
struct BlockedBubble {
  std::string text;
  bool operator==(const BlockedBubble&) const = default;
};
struct System {
  std::string text;
  std::optional<ChatRowCard> card;
  std::optional<ChatRowNotice> notice;
  std::optional<ChatRowContinue> continue_control;
  bool operator==(const System&) const = default;
};
struct Attachments {
  ChatAttachmentColumn column;
  std::optional<ChatRowReply> reply;
  ChatRowSide side{};
  bool operator==(const Attachments&) const = default;
};
struct Text {
  std::uint32_t number = 0;
  std::vector<ChatMarkdownBlock> blocks;
  std::optional<ChatRowReply> reply;
  std::optional<std::string> place4_text;
  std::optional<ChatRowLinkPreview> link_preview;
  std::optional<std::string> sender_label;
  bool place8_flag = false;
  std::vector<ChatRowMiniApp> mini_apps;
  std::vector<ChatRowReferenceOpening> openings;
  std::vector<ChatRowReferenceCard> references;
  ChatRowSide side{};
  bool operator==(const Text&) const = default;
};
struct Call {
  std::string text;
  bool operator==(const Call&) const = default;
};
struct AgentRequest {
  std::optional<ChatRowCard> card;
  std::optional<ChatRowUnservedCard> unserved;
  bool operator==(const AgentRequest&) const = default;
};
struct Subagent {
  ChatRowSubagent card;
  bool operator==(const Subagent&) const = default;
};
struct PhoneCall {
  ChatRowPhoneCall call;
  bool operator==(const PhoneCall&) const = default;
};
}  // namespace row_kind

// In wire case order 0..12.
using ChatRoomRowKind =
    std::variant<row_kind::Caption, row_kind::UnreadDivider, row_kind::RequestIntro, row_kind::UserBubble,
                 row_kind::IncomingBubble, row_kind::BlockedBubble, row_kind::System, row_kind::Attachments,
                 row_kind::Text, row_kind::Call, row_kind::AgentRequest, row_kind::Subagent, row_kind::PhoneCall>;

struct ChatRoomRow {
  ChatRowId id;
  ChatRoomRowKind kind;
  ChatRowGap gap;
  std::uint8_t joins = 0;  // bit 0 the row above, bit 1 the row below
  ChatRowElevation elevation;
  std::optional<ChatRowSender> sender;
  std::optional<ChatRowPortrait> portrait;
  bool flagged = false;
  std::optional<std::string> time;
  std::vector<ChatRowReactionBadge> badges;
  ChatRowMenu menu;
  bool operator==(const ChatRoomRow&) const = default;

  // A row joins a neighbour only while both faces that meet are sunken.
  bool joins_above() const {
    return (joins & 1) != 0 && elevation.own == ChatRowFace::Sunken && elevation.above == ChatRowFace::Sunken;
  }
  bool joins_below() const {
    return (joins & 2) != 0 && elevation.own == ChatRowFace::Sunken && elevation.below == ChatRowFace::Sunken;
  }
};

namespace decode {
ChatRoomRow chat_row(DrawingWireReader& reader);
ChatRowReply chat_reply(DrawingWireReader& reader);
ChatDeliveryLabel delivery_label(DrawingWireReader& reader);
std::uint8_t send_state(DrawingWireReader& reader);
}  // namespace decode

}  // namespace tavrin::desktop::drawing_wire
