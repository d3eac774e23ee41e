#pragma once

// Chat markdown blocks as the desktop lays them out, and the chat file and
// photo messages (kinds 22, 23, 24, 29, 77, 79) that carry them. Records are
// written with ascending keys and only their present keys.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/base/cbor_writer.h"

namespace tavrin::drawing_wire {

struct ChatInlineRange {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  friend bool operator==(const ChatInlineRange&, const ChatInlineRange&) = default;
};
// A styled span of an inline text.
struct ChatTextRun {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  std::vector<std::uint8_t> emphases;
  std::optional<std::string> text;
  friend bool operator==(const ChatTextRun&, const ChatTextRun&) = default;
};
struct ChatInlineText {
  std::string text;
  std::vector<ChatTextRun> runs;
  std::vector<ChatInlineRange> ranges;
  friend bool operator==(const ChatInlineText&, const ChatInlineText&) = default;
};
struct ChatListItem {
  std::uint32_t depth = 0;
  std::optional<std::uint32_t> number;  // numbered lists only
  std::optional<bool> flag;
  ChatInlineText text;
  friend bool operator==(const ChatListItem&, const ChatListItem&) = default;
};
struct ChatAppReference {
  std::string url;
  std::uint8_t kind = 0;       // 0 to 6
  bool flag = false;
  std::uint8_t sole_face = 0;  // 0 to 3
  friend bool operator==(const ChatAppReference&, const ChatAppReference&) = default;
};
struct ChatButton {
  std::optional<std::string> text;
  std::string label;
  // A plain button's flag, or a reference button.
  std::variant<bool, ChatAppReference> action;
  std::uint32_t number = 0;
  // The standing: [0], [1, text], [2] or [3].
  std::uint8_t standing = 0;
  std::string standing_text;  // standing 1 only
  friend bool operator==(const ChatButton&, const ChatButton&) = default;
};

struct ChatBlock;
struct ChatBlockGroup {  // 12: nested blocks and their numbers
  std::vector<ChatBlock> blocks;
  std::vector<std::uint32_t> numbers;
  friend bool operator==(const ChatBlockGroup&, const ChatBlockGroup&);
};

struct ChatBlock {
  struct Paragraph { ChatInlineText text; friend bool operator==(const Paragraph&, const Paragraph&) = default; };
  struct Heading {
    std::uint8_t level = 1;
    ChatInlineText text;
    std::optional<std::string> anchor;
    friend bool operator==(const Heading&, const Heading&) = default;
  };
  struct List { std::vector<ChatListItem> items; friend bool operator==(const List&, const List&) = default; };
  struct Line { ChatInlineText text; friend bool operator==(const Line&, const Line&) = default; };
  struct TextBlock {
    std::string text;
    std::optional<std::string> second;
    friend bool operator==(const TextBlock&, const TextBlock&) = default;
  };
  // Cases 5 and 14: the empty block's two forms.
  struct Empty { bool second_form = false; friend bool operator==(const Empty&, const Empty&) = default; };
  struct Table {
    std::vector<ChatInlineText> header;
    std::vector<std::vector<ChatInlineText>> rows;
    std::vector<std::uint8_t> alignments;
    friend bool operator==(const Table&, const Table&) = default;
  };
  struct Image { ChatInlineText description; friend bool operator==(const Image&, const Image&) = default; };
  // Cases 8 and 9: the buttons' two forms.
  struct Buttons {
    bool second_form = false;
    std::vector<ChatButton> buttons;
    friend bool operator==(const Buttons&, const Buttons&) = default;
  };
  struct Gallery {
    std::vector<ChatInlineText> images;  // each image's description
    ChatInlineText caption;
    friend bool operator==(const Gallery&, const Gallery&) = default;
  };
  struct AppReference {
    ChatAppReference reference;
    std::string text;
    friend bool operator==(const AppReference&, const AppReference&) = default;
  };

  std::variant<Paragraph, Heading, List, Line, TextBlock, Empty, Table, Image, Buttons, Gallery, AppReference,
               ChatBlockGroup>
      block;
  friend bool operator==(const ChatBlock&, const ChatBlock&);
};

void encode_chat_inline_text(const ChatInlineText& text, render::wire::cbor::Output& out);
void encode_chat_block(const ChatBlock& block, render::wire::cbor::Output& out);

// A chat file's markdown document: its blocks, or the sentence shown when it
// could not be read. Written as [0, blocks] or [1, sentence] into a buffer
// of its own.
using ChatDocument = std::variant<std::vector<ChatBlock>, std::string>;
[[nodiscard]] std::vector<std::uint8_t> encode_chat_document(const ChatDocument& document);

// --- Chat file and photo messages. ---
struct ChatFileOrigin {
  std::uint64_t window = 0;
  std::uint64_t instance = 0;
  std::optional<std::uint64_t> node;  // none: the whole instance
  friend bool operator==(const ChatFileOrigin&, const ChatFileOrigin&) = default;
};
struct PixelSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const PixelSize&, const PixelSize&) = default;
};
struct ChatViewedPhoto {
  bool still = false;
  std::string spoken;
  std::string name;
  friend bool operator==(const ChatViewedPhoto&, const ChatViewedPhoto&) = default;
};
struct ChatFileSheetBody {
  struct Video {
    std::optional<PixelSize> size;
    std::string first, second, third;
    friend bool operator==(const Video&, const Video&) = default;
  };
  struct Markdown { ChatDocument document; friend bool operator==(const Markdown&, const Markdown&); };
  struct Picture {
    std::uint8_t kind = 0;  // 0 to 6
    PixelSize size;
    std::vector<std::uint8_t> pixels;
    std::string text;
    friend bool operator==(const Picture&, const Picture&) = default;
  };
  struct Text {
    std::u32string characters;  // Unicode scalar values
    friend bool operator==(const Text&, const Text&) = default;
  };
  struct Unshown { std::string sentence; friend bool operator==(const Unshown&, const Unshown&) = default; };
  struct Photos {
    std::uint32_t number = 0;
    std::vector<ChatViewedPhoto> photos;
    std::string first, second;
    friend bool operator==(const Photos&, const Photos&) = default;
  };
  std::variant<Video, Markdown, Picture, Text, Unshown, Photos> body;
  friend bool operator==(const ChatFileSheetBody&, const ChatFileSheetBody&) = default;
};
struct ChatFileSheet {
  std::string title;
  std::string close_label;
  std::string save_label;
  std::string suggested_name;
  ChatFileSheetBody body;
  friend bool operator==(const ChatFileSheet&, const ChatFileSheet&) = default;
};
struct ChatPhotoQrChip {
  std::vector<std::string> lines;
  std::string text;
  friend bool operator==(const ChatPhotoQrChip&, const ChatPhotoQrChip&) = default;
};

struct ChatFileSheetShown {  // 22
  std::uint64_t viewing = 0;
  ChatFileOrigin origin;
  ChatFileSheet sheet;
  friend bool operator==(const ChatFileSheetShown&, const ChatFileSheetShown&) = default;
};
struct ChatFileHandOff {  // 23 the save dialog, 24 the share sheet
  bool share = false;
  std::uint64_t viewing = 0;
  ChatFileOrigin origin;
  std::string name;
  friend bool operator==(const ChatFileHandOff&, const ChatFileHandOff&) = default;
};
struct ChatPhotoOriginal {  // 29
  std::uint64_t viewing = 0;
  std::uint64_t photo = 0;
  bool original = false;
  bool saves = false;
  friend bool operator==(const ChatPhotoOriginal&, const ChatPhotoOriginal&) = default;
};
struct ChatViewedPhotoQrLinked {  // 77
  std::uint64_t viewing = 0;
  std::uint32_t photo = 0;
  ChatPhotoQrChip chip;
  friend bool operator==(const ChatViewedPhotoQrLinked&, const ChatViewedPhotoQrLinked&) = default;
};
struct ChatPhotoDragStaged {  // 79
  std::uint64_t drag = 0;
  bool staged = false;
  friend bool operator==(const ChatPhotoDragStaged&, const ChatPhotoDragStaged&) = default;
};

struct ChatFileDrawing {
  std::variant<ChatFileSheetShown, ChatFileHandOff, ChatPhotoOriginal, ChatViewedPhotoQrLinked, ChatPhotoDragStaged>
      message;
  [[nodiscard]] std::uint64_t kind() const;
  friend bool operator==(const ChatFileDrawing&, const ChatFileDrawing&) = default;
};

void encode_message(const ChatFileDrawing& m, render::wire::cbor::Output& out);
void encode_photo_qr_chip(const ChatPhotoQrChip& chip, render::wire::cbor::Output& out);

}  // namespace tavrin::drawing_wire
