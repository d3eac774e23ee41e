#include "core/app-binding/drawing_wire/chat_blocks.h"

#include "core/app-binding/drawing_wire/internal/wire_writing.h"
#include "core/base/panic.h"

namespace tavrin::drawing_wire {
namespace {

namespace out_cbor = render::wire::cbor;
using Output = out_cbor::Output;
using Record = out_cbor::RenderRecordWriter;
using wire::case_head;

void write_ranges(Output& out, const std::vector<ChatInlineRange>& ranges) {
  out_cbor::write_array_head(out, ranges.size());
  for (const ChatInlineRange& range : ranges) {
    wire::tuple(out, range.start, range.end);
  }
}

void write_inline_texts(Output& out, const std::vector<ChatInlineText>& texts) {
  out_cbor::write_array_head(out, texts.size());
  for (const ChatInlineText& text : texts) encode_chat_inline_text(text, out);
}

void write_app_reference(Output& out, const ChatAppReference& reference) {
  TAVRIN_CHECK(reference.kind <= 6 && reference.sole_face <= 3);
  Record record = Record::begin(out);
  out_cbor::write_text(record.key(0), reference.url);
  out_cbor::write_uint(record.key(1), reference.kind);
  if (reference.flag) out_cbor::write_bool(record.key(2), true);
  out_cbor::write_uint(record.key(3), reference.sole_face);
  record.finish();
}

void write_button(Output& out, const ChatButton& button) {
  Record record = Record::begin(out);
  record.optional_text(0, button.text);
  out_cbor::write_text(record.key(1), button.label);
  Output& action = record.key(2);
  if (const bool* flag = std::get_if<bool>(&button.action)) {
    // A plain button: the empty text, its flag, and null.
    case_head(action, 3, 0);
    out_cbor::write_text(action, "");
    out_cbor::write_bool(action, *flag);
    out_cbor::write_null(action);
  } else {
    case_head(action, 1, 1);
    write_app_reference(action, std::get<ChatAppReference>(button.action));
  }
  out_cbor::write_uint(record.key(3), button.number);
  Output& standing = record.key(4);
  TAVRIN_CHECK(button.standing <= 3);
  if (button.standing == 1) {
    case_head(standing, 1, 1);
    out_cbor::write_text(standing, button.standing_text);
  } else {
    case_head(standing, 0, button.standing);
  }
  record.finish();
}

struct BlockWriter {
  Output& out;
  void operator()(const ChatBlock::Paragraph& b) const {
    case_head(out, 1, 0);
    encode_chat_inline_text(b.text, out);
  }
  void operator()(const ChatBlock::Heading& b) const {
    case_head(out, 3, 1);
    out_cbor::write_uint(out, b.level);
    encode_chat_inline_text(b.text, out);
    wire::optional_text(out, b.anchor);
  }
  void operator()(const ChatBlock::List& b) const {
    case_head(out, 1, 2);
    out_cbor::write_array_head(out, b.items.size());
    for (const ChatListItem& item : b.items) {
      Record record = Record::begin(out);
      out_cbor::write_uint(record.key(0), item.depth);
      if (item.number) out_cbor::write_uint(record.key(1), *item.number);
      if (item.flag) out_cbor::write_bool(record.key(2), *item.flag);
      encode_chat_inline_text(item.text, record.key(3));
      record.finish();
    }
  }
  void operator()(const ChatBlock::Line& b) const {
    case_head(out, 1, 3);
    encode_chat_inline_text(b.text, out);
  }
  void operator()(const ChatBlock::TextBlock& b) const {
    case_head(out, 2, 4);
    out_cbor::write_text(out, b.text);
    wire::optional_text(out, b.second);
  }
  void operator()(const ChatBlock::Empty& b) const { case_head(out, 0, b.second_form ? 14 : 5); }
  void operator()(const ChatBlock::Table& b) const {
    case_head(out, 3, 6);
    write_inline_texts(out, b.header);
    out_cbor::write_array_head(out, b.rows.size());
    for (const auto& row : b.rows) write_inline_texts(out, row);
    out_cbor::write_array_head(out, b.alignments.size());
    for (const std::uint8_t alignment : b.alignments) out_cbor::write_uint(out, alignment);
  }
  void operator()(const ChatBlock::Image& b) const {
    case_head(out, 2, 7);
    encode_chat_inline_text(b.description, out);
    out_cbor::write_text(out, "");
  }
  void operator()(const ChatBlock::Buttons& b) const {
    case_head(out, 1, b.second_form ? 9 : 8);
    out_cbor::write_array_head(out, b.buttons.size());
    for (const ChatButton& button : b.buttons) write_button(out, button);
  }
  void operator()(const ChatBlock::Gallery& b) const {
    case_head(out, 2, 10);
    out_cbor::write_array_head(out, b.images.size());
    for (const ChatInlineText& description : b.images) {
      out_cbor::write_array_head(out, 2);
      encode_chat_inline_text(description, out);
      out_cbor::write_text(out, "");
    }
    encode_chat_inline_text(b.caption, out);
  }
  void operator()(const ChatBlock::AppReference& b) const {
    case_head(out, 2, 11);
    write_app_reference(out, b.reference);
    out_cbor::write_text(out, b.text);
  }
  void operator()(const ChatBlockGroup& b) const {
    case_head(out, 2, 12);
    out_cbor::write_array_head(out, b.blocks.size());
    for (const ChatBlock& block : b.blocks) encode_chat_block(block, out);
    out_cbor::write_array_head(out, b.numbers.size());
    for (const std::uint32_t number : b.numbers) out_cbor::write_uint(out, number);
  }
};

void write_size(Output& out, const PixelSize& size) {
  wire::tuple(out, size.width, size.height);
}

struct BodyWriter {
  Output& out;
  void operator()(const ChatFileSheetBody::Video& b) const {
    case_head(out, 4, 0);
    if (b.size) {
      write_size(out, *b.size);
    } else {
      out_cbor::write_null(out);
    }
    out_cbor::write_text(out, b.first);
    out_cbor::write_text(out, b.second);
    out_cbor::write_text(out, b.third);
  }
  void operator()(const ChatFileSheetBody::Markdown& b) const {
    case_head(out, 1, 1);
    out_cbor::write_bytes(out, encode_chat_document(b.document));
  }
  void operator()(const ChatFileSheetBody::Picture& b) const {
    TAVRIN_CHECK(b.kind <= 6);
    case_head(out, 4, 2);
    out_cbor::write_uint(out, b.kind);
    write_size(out, b.size);
    out_cbor::write_bytes(out, b.pixels);
    out_cbor::write_text(out, b.text);
  }
  void operator()(const ChatFileSheetBody::Text& b) const {
    case_head(out, 1, 3);
    out_cbor::write_array_head(out, b.characters.size());
    for (const char32_t character : b.characters) out_cbor::write_uint(out, character);
  }
  void operator()(const ChatFileSheetBody::Unshown& b) const {
    case_head(out, 1, 4);
    out_cbor::write_text(out, b.sentence);
  }
  void operator()(const ChatFileSheetBody::Photos& b) const {
    case_head(out, 4, 5);
    out_cbor::write_uint(out, b.number);
    out_cbor::write_array_head(out, b.photos.size());
    for (const ChatViewedPhoto& photo : b.photos) {
      wire::tuple(out, photo.still, photo.spoken, photo.name);
    }
    out_cbor::write_text(out, b.first);
    out_cbor::write_text(out, b.second);
  }
};

struct FileKindOf {
  std::uint64_t operator()(const ChatFileSheetShown&) const { return 22; }
  std::uint64_t operator()(const ChatFileHandOff& m) const { return m.share ? 24 : 23; }
  std::uint64_t operator()(const ChatPhotoOriginal&) const { return 29; }
  std::uint64_t operator()(const ChatViewedPhotoQrLinked&) const { return 77; }
  std::uint64_t operator()(const ChatPhotoDragStaged&) const { return 79; }
};

struct FileWriter {
  Output& out;
  void operator()(const ChatFileSheetShown& m) const {
    case_head(out, 3, 22);
    wire::places(out, m.viewing, m.origin);
    Record record = Record::begin(out);
    out_cbor::write_text(record.key(0), m.sheet.title);
    out_cbor::write_text(record.key(1), m.sheet.close_label);
    out_cbor::write_text(record.key(2), m.sheet.save_label);
    out_cbor::write_text(record.key(3), m.sheet.suggested_name);
    std::visit(BodyWriter{record.key(4)}, m.sheet.body.body);
    record.finish();
  }
  void operator()(const ChatFileHandOff& m) const {
    wire::message(out, m.share ? 24 : 23, m.viewing, m.origin, m.name);
  }
  void operator()(const ChatPhotoOriginal& m) const {
    wire::message(out, 29, m.viewing, m.photo, m.original, m.saves);
  }
  void operator()(const ChatViewedPhotoQrLinked& m) const {
    case_head(out, 3, 77);
    wire::places(out, m.viewing, m.photo);
    encode_photo_qr_chip(m.chip, out);
  }
  void operator()(const ChatPhotoDragStaged& m) const {
    wire::message(out, 79, m.drag, m.staged);
  }
};

}  // namespace

bool operator==(const ChatBlockGroup& a, const ChatBlockGroup& b) {
  return a.blocks == b.blocks && a.numbers == b.numbers;
}
bool operator==(const ChatBlock& a, const ChatBlock& b) { return a.block == b.block; }
bool operator==(const ChatFileSheetBody::Markdown& a, const ChatFileSheetBody::Markdown& b) {
  return a.document == b.document;
}

void encode_chat_inline_text(const ChatInlineText& text, Output& out) {
  Record record = Record::begin(out);
  out_cbor::write_text(record.key(0), text.text);
  if (!text.runs.empty()) {
    Output& runs = record.key(1);
    out_cbor::write_array_head(runs, text.runs.size());
    for (const ChatTextRun& run : text.runs) {
      Record entry = Record::begin(runs);
      out_cbor::write_uint(entry.key(0), run.start);
      out_cbor::write_uint(entry.key(1), run.end);
      if (!run.emphases.empty()) {
        Output& emphases = entry.key(2);
        out_cbor::write_array_head(emphases, run.emphases.size());
        for (const std::uint8_t emphasis : run.emphases) out_cbor::write_uint(emphases, emphasis);
      }
      entry.optional_text(3, run.text);
      entry.finish();
    }
  }
  if (!text.ranges.empty()) write_ranges(record.key(2), text.ranges);
  record.finish();
}

void encode_chat_block(const ChatBlock& block, Output& out) { std::visit(BlockWriter{out}, block.block); }

std::vector<std::uint8_t> encode_chat_document(const ChatDocument& document) {
  Output out;
  out_cbor::write_array_head(out, 2);
  if (const auto* sentence = std::get_if<std::string>(&document)) {
    out_cbor::write_uint(out, 1);
    out_cbor::write_text(out, *sentence);
    return out;
  }
  const auto& blocks = std::get<std::vector<ChatBlock>>(document);
  out_cbor::write_uint(out, 0);
  out_cbor::write_array_head(out, blocks.size());
  for (const ChatBlock& block : blocks) encode_chat_block(block, out);
  return out;
}

void encode_photo_qr_chip(const ChatPhotoQrChip& chip, Output& out) {
  out_cbor::write_array_head(out, 2);
  out_cbor::write_array_head(out, chip.lines.size());
  for (const std::string& line : chip.lines) out_cbor::write_text(out, line);
  out_cbor::write_text(out, chip.text);
}

std::uint64_t ChatFileDrawing::kind() const { return std::visit(FileKindOf{}, message); }

void encode_message(const ChatFileDrawing& m, Output& out) { std::visit(FileWriter{out}, m.message); }

}  // namespace tavrin::drawing_wire
