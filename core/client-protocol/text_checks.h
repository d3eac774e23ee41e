#pragma once

// Two small text checks: whether a room draft read back from the chat mirror
// is blank (no reply and nothing but white space), and whether a text is a
// UUID in its canonical 36-byte form.
//
// Pure functions; any thread.

#include <optional>
#include <string>
#include <string_view>

namespace tavrin::client_protocol {

// False with a reply; else true when the text is empty or holds only
// characters of the Unicode White_Space property. Bytes that are not UTF-8
// count as other characters.
[[nodiscard]] bool is_blank_draft(std::string_view text, const std::optional<std::string>& reply);

// Exactly 36 bytes: "-" at 8, 13, 18 and 23, ASCII hexadecimal digits (either
// case) elsewhere.
[[nodiscard]] bool is_uuid_text(std::string_view text);

}  // namespace tavrin::client_protocol
