#pragma once

// Turns bytes into UTF-8 text, replacing each maximal ill-formed subpart with
// U+FFFD (the Unicode "substitution of maximal subparts" practice), the way
// outside texts are read when the protocol says invalid sequences are replaced.

#include <string>
#include <string_view>

namespace tavrin::client_protocol {

[[nodiscard]] std::string utf8_lossy(std::string_view bytes);

}  // namespace tavrin::client_protocol
