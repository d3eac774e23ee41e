#include "platform/text/word_joiners.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace tavrin::platform::text {

namespace {

bool is_hangul(char32_t c) {
  return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x3130 && c <= 0x318F) || (c >= 0xA960 && c <= 0xA97F) ||
         (c >= 0xAC00 && c <= 0xD7FF) || (c >= 0xFFA0 && c <= 0xFFDC);
}

// Letters and decimal digits; characters outside the basic plane never join
// (their UTF-16 halves are surrogates).
bool joins(char32_t c) {
  if (c > 0xFFFF) return false;
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_UPPERCASE_LETTER:
    case U_LOWERCASE_LETTER:
    case U_TITLECASE_LETTER:
    case U_MODIFIER_LETTER:
    case U_OTHER_LETTER:
    case U_DECIMAL_DIGIT_NUMBER: return true;
    default: return false;
  }
}

}  // namespace

std::string WordJoiners::join(std::string_view run) {
  if (run.empty()) return {};
  std::string out;
  bool copied = false;
  std::int32_t i = 0;
  const auto length = static_cast<std::int32_t>(run.size());
  while (i < length) {
    const std::int32_t start = i;
    UChar32 c = 0;
    U8_NEXT(run.data(), i, length, c);
    const char32_t ch = c < 0 ? 0xFFFD : static_cast<char32_t>(c);
    if (has_last_ && (is_hangul(last_) || is_hangul(ch)) && joins(last_) && joins(ch)) {
      if (!copied) {
        out.reserve(run.size() + 8 * kWordJoiner.size());
        out.assign(run.data(), static_cast<std::size_t>(start));
        copied = true;
      }
      out += kWordJoiner;
    }
    if (copied) out.append(run.data() + start, static_cast<std::size_t>(i - start));
    last_ = ch;
    has_last_ = true;
  }
  return copied ? out : std::string(run);
}

std::size_t WordJoiners::characters_before(std::u16string_view joined, std::u16string_view piece,
                                           std::size_t joined_offset) {
  std::size_t b = 0, i = 0;
  while (i < piece.size()) {
    const std::size_t d = (b < joined.size() && joined[b] == piece[i]) ? b + 1 : b + 2;
    if (joined_offset < d) return i;
    ++i;
    b = d;
  }
  return piece.size();
}

}  // namespace tavrin::platform::text
