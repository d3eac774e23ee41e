#pragma once

// The markdown of chat messages as the core has already parsed it: blocks
// (paragraphs, headings, lists, quotes, code, rules, tables, images, buttons,
// galleries, app references, cards, paragraph breaks) whose texts are inline
// texts with runs of emphasis and links. The desktop never parses markdown
// itself. Positions of runs count UTF-16 code units. Values compare by their
// fields; lists compare item by item.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "desktop/DrawingWire/drawing_wire_reader.h"

namespace tavrin::desktop::drawing_wire {

struct ChatInlineRange {
  std::uint32_t start = 0, end = 0;
  bool operator==(const ChatInlineRange&) const = default;
};

enum class ChatInlineIntent : std::uint8_t { Emphasized, StronglyEmphasized, Code, Strikethrough };

// Covers start <= position < end.
struct ChatInlineRun {
  std::uint32_t start = 0, end = 0;
  std::vector<ChatInlineIntent> intents;
  std::optional<std::string> link;
  bool operator==(const ChatInlineRun&) const = default;
};

struct ChatInlineText {
  std::string text;
  std::vector<ChatInlineRun> runs;
  std::vector<ChatInlineRange> ranges;
  bool operator==(const ChatInlineText&) const = default;
};

enum class ChatAppReferenceSoleFaceValue : std::uint8_t { Compact, Relation, Person, MiniApp, Navigation };

struct ChatAppReferenceValue {
  std::string url;
  std::uint8_t kind = 0;  // 0..7
  bool flag = false;
  ChatAppReferenceSoleFaceValue sole_face{};
  bool operator==(const ChatAppReferenceValue&) const = default;
};

struct ChatMarkdownListItem {
  std::uint32_t depth = 0;
  std::optional<std::uint32_t> number;
  std::optional<bool> flag;  // absent, false and true are three values
  ChatInlineText text;
  bool operator==(const ChatMarkdownListItem&) const = default;
};

enum class ChatMarkdownTableAlignmentValue : std::uint8_t { Leading, Center, Trailing };

struct ChatMarkdownImage {
  ChatInlineText text;
  bool operator==(const ChatMarkdownImage&) const = default;
};

namespace chat_button {
struct Prompt {
  bool flag = false;
  bool operator==(const Prompt&) const = default;
};
struct AppReference {
  ChatAppReferenceValue reference;
  bool operator==(const AppReference&) const = default;
};
struct Open {
  bool operator==(const Open&) const = default;
};
struct Sent {
  std::string text;
  bool operator==(const Sent&) const = default;
};
struct Closed {
  bool operator==(const Closed&) const = default;
};
struct Absent {
  bool operator==(const Absent&) const = default;
};
}  // namespace chat_button

using ChatButtonKind = std::variant<chat_button::Prompt, chat_button::AppReference>;
using ChatButtonStanding = std::variant<chat_button::Open, chat_button::Sent, chat_button::Closed, chat_button::Absent>;

struct ChatMarkdownButton {
  std::optional<std::string> text;
  std::string label;
  ChatButtonKind action;
  std::uint32_t number = 0;
  ChatButtonStanding standing;
  bool operator==(const ChatMarkdownButton&) const = default;
};

struct ChatMarkdownBlock;

namespace markdown {
struct Paragraph {
  ChatInlineText text;
  bool operator==(const Paragraph&) const = default;
};
struct Heading {
  std::uint8_t level = 0;
  ChatInlineText text;
  std::optional<std::string> second;
  bool operator==(const Heading&) const = default;
};
struct List {
  std::vector<ChatMarkdownListItem> items;
  bool operator==(const List&) const = default;
};
struct Quote {
  ChatInlineText text;
  bool operator==(const Quote&) const = default;
};
struct CodeBlock {
  std::string code;
  std::optional<std::string> language;  // the chat views title the code "text" without one
  bool operator==(const CodeBlock&) const = default;
};
struct Rule {
  bool operator==(const Rule&) const = default;
};
struct Table {
  std::vector<ChatInlineText> header;
  std::vector<std::vector<ChatInlineText>> rows;
  std::vector<ChatMarkdownTableAlignmentValue> alignments;
  bool operator==(const Table&) const = default;
};
struct Image {
  ChatInlineText text;
  bool operator==(const Image&) const = default;
};
struct Buttons {
  std::vector<ChatMarkdownButton> buttons;
  bool operator==(const Buttons&) const = default;
};
struct ButtonRow {
  std::vector<ChatMarkdownButton> buttons;
  bool operator==(const ButtonRow&) const = default;
};
struct Gallery {
  std::vector<ChatMarkdownImage> images;
  ChatInlineText caption;
  bool operator==(const Gallery&) const = default;
};
struct AppReference {
  ChatAppReferenceValue reference;
  std::string text;
  bool operator==(const AppReference&) const = default;
};
struct Card {
  std::vector<ChatMarkdownBlock> blocks;
  std::vector<std::uint32_t> numbers;
  bool operator==(const Card&) const;
};
struct ParagraphBreak {
  bool operator==(const ParagraphBreak&) const = default;
};
}  // namespace markdown

// One block; the cases stand in their wire order (wire case 13 names none).
struct ChatMarkdownBlock {
  std::variant<markdown::Paragraph, markdown::Heading, markdown::List, markdown::Quote, markdown::CodeBlock,
               markdown::Rule, markdown::Table, markdown::Image, markdown::Buttons, markdown::ButtonRow,
               markdown::Gallery, markdown::AppReference, markdown::Card, markdown::ParagraphBreak>
      value;
  bool operator==(const ChatMarkdownBlock&) const = default;
};

namespace decode {
std::vector<ChatMarkdownBlock> chat_blocks(DrawingWireReader& reader);
ChatMarkdownBlock chat_block(DrawingWireReader& reader);
ChatInlineText inline_text(DrawingWireReader& reader);
ChatInlineRange inline_range(DrawingWireReader& reader);
std::vector<ChatInlineRange> inline_ranges(DrawingWireReader& reader);
ChatAppReferenceValue app_reference(DrawingWireReader& reader);
}  // namespace decode

}  // namespace tavrin::desktop::drawing_wire
