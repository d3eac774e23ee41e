#include "core/client-protocol/chat_texts.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <memory>

namespace tavrin::client_protocol {
namespace {

// The chat text's white space: below U+1000 tab to carriage return, U+001C to
// space, U+0085 and U+00A0; above it the Unicode spaces and separators.
bool is_chat_space(UChar32 c) {
  if ((c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0) return true;
  return c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// The code points of a UTF-8 text; an ill-formed sequence counts as U+FFFD.
std::vector<UChar32> code_points(std::string_view text) {
  std::vector<UChar32> out;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < length;) {
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    out.push_back(c < 0 ? 0xFFFD : c);
  }
  return out;
}

void append_utf8(std::string& out, UChar32 c) {
  char buffer[4];
  int32_t n = 0;
  UBool error = false;
  U8_APPEND(reinterpret_cast<std::uint8_t*>(buffer), n, 4, c, error);
  if (!error) out.append(buffer, static_cast<std::size_t>(n));
}

}  // namespace

std::string quote_text(std::string_view text) {
  std::vector<UChar32> joined;
  bool pending_space = false;
  for (const UChar32 c : code_points(text)) {
    if (is_chat_space(c)) {
      pending_space = !joined.empty();
      continue;
    }
    if (pending_space) joined.push_back(' ');
    pending_space = false;
    joined.push_back(c);
  }
  if (joined.size() > kQuoteCharacters) {
    joined.resize(kQuoteCharacters - 1);
    while (!joined.empty() && is_chat_space(joined.back())) joined.pop_back();
    joined.push_back(0x2026);
  }
  std::string out;
  for (const UChar32 c : joined) append_utf8(out, c);
  return out;
}

std::string join_label(std::string_view head, const std::vector<std::string>& parts) {
  std::string out(head);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> graphemes(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  for (const auto& part : parts) {
    if (!out.empty()) out += "\u00A0\u00B7 ";
    const icu::UnicodeString text =
        icu::UnicodeString::fromUTF8(icu::StringPiece(part.data(), static_cast<int32_t>(part.size())));
    if (U_FAILURE(status) || !graphemes) {
      out += part;
      continue;
    }
    graphemes->setText(text);
    int32_t start = graphemes->first();
    bool first = true;
    for (int32_t end = graphemes->next(); end != icu::BreakIterator::DONE; start = end, end = graphemes->next()) {
      if (!first) out += "\u2060";
      first = false;
      const icu::UnicodeString cluster = text.tempSubStringBetween(start, end);
      if (cluster == icu::UnicodeString(u" ")) {
        out += "\u00A0";
      } else {
        cluster.toUTF8String(out);
      }
    }
  }
  return out;
}

}  // namespace tavrin::client_protocol
