#pragma once

// Checks of texts that the client stores or follows as addresses and
// identifiers: the update feed's address, a build number of the update feed,
// and a room or user id taken from a "chat/" or "user/" path. Each gives an
// owned copy of an accepted text, or none.
//
// Pure functions; any thread.

#include <optional>
#include <string>
#include <string_view>

namespace tavrin::client_protocol {

// "https://" + host [":" port] (the HTTPS origin rule), then "/" and only
// ASCII letters, digits and "%&-./=?_~".
[[nodiscard]] std::optional<std::string> check_update_feed_address(std::string_view text);

// 1 to 20 ASCII digits, not beginning with "0".
[[nodiscard]] std::optional<std::string> check_build_number(std::string_view text);

// 1 to 200 bytes of ASCII letters, digits, "-" and "_".
[[nodiscard]] std::optional<std::string> check_id_segment(std::string_view text);

}  // namespace tavrin::client_protocol
