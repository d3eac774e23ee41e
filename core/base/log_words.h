#pragma once

// Outside texts (server codes, reasons, OS failure texts) never reach a log
// line as they are unless they are plain words.

#include <string>
#include <string_view>

namespace tavrin::log_words {

// The text itself when it has 1 to 32 characters of "a".."z" and "_", the
// first a letter; otherwise "unknown len=" and its length in characters.
[[nodiscard]] std::string safe_word(std::string_view text);

}  // namespace tavrin::log_words
