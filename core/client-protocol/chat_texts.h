#pragma once

// Small texts made for the chat side: the quote text a chat part reference
// carries (white space collapsed, at most 500 characters) and the one-line
// label built from parts that must not break across lines.
//
// Pure; any thread. Inputs are UTF-8.

#include <string>
#include <string_view>
#include <vector>

namespace tavrin::client_protocol {

inline constexpr std::size_t kQuoteCharacters = 500;

// Pieces between white space joined by one space; above 500 characters the
// first 499, white space cut from their end, and "…".
[[nodiscard]] std::string quote_text(std::string_view text);

// The head, then each part after a separator (no-break space, middle dot,
// space) when the text so far is not empty; inside a part a single-space
// grapheme becomes a no-break space and graphemes are joined by U+2060.
[[nodiscard]] std::string join_label(std::string_view head, const std::vector<std::string>& parts);

}  // namespace tavrin::client_protocol
