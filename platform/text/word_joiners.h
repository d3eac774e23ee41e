#pragma once

// Keeps Korean words whole when a line wraps. Pango breaks Hangul between
// any two syllables; the program's texts break Korean only at spaces. A
// WORD JOINER (U+2060) is put between two letters or digits of which either
// is Hangul, so the line breaker keeps them together while spaces,
// punctuation and symbols stay break opportunities.

#include <cstddef>
#include <string>
#include <string_view>

namespace tavrin::platform::text {

inline constexpr std::string_view kWordJoiner = "\u2060";

// The state of one composed line: runs joined on the same line see the last
// character of the run before them.
class WordJoiners {
 public:
  // The run's text with joiners put where needed (valid UTF-8 in and out);
  // the text itself when none was.
  [[nodiscard]] std::string join(std::string_view run);
  // How many characters of `piece` lie wholly before `joined_offset` (a
  // UTF-16 offset into its joined form); a joiner counts with the character
  // after it.
  [[nodiscard]] static std::size_t characters_before(std::u16string_view joined, std::u16string_view piece,
                                                     std::size_t joined_offset);

 private:
  char32_t last_ = 0;
  bool has_last_ = false;
};

}  // namespace tavrin::platform::text
