#pragma once

// Small helpers of the backend client: the human-readable size of a file and
// the viewer choice for a chat file. Pure; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavrin::client_protocol {

// "<n> B" below 1024 bytes, "<n> KB" (whole kibibytes, rounded down) below
// 1 MiB, else mebibytes with one decimal rounded half up ("1.5 MB").
[[nodiscard]] std::string format_byte_size(std::uint64_t size);

enum class ChatFileView : std::uint8_t { none = 0, markdown = 1, web_page = 2, picture_or_text = 3, other = 4 };

// What the viewer needs of a chat file.
struct ChatFileFacts {
  // A set flag byte means the file is not viewed at all.
  bool flagged = false;
  std::optional<std::string> display_name;
  std::string path;
  std::optional<std::uint64_t> size;
};

inline constexpr std::uint64_t kMarkdownViewLimit = 262'144;
inline constexpr std::uint64_t kWebPageViewLimit = 20'971'520;

// By the name's extension (lower-cased): markdown up to 256 KiB, web pages
// when allowed and within `web_page_limit`, pictures and plain text; anything
// else (also a name without an extension) is `other`.
[[nodiscard]] ChatFileView view_kind(const ChatFileFacts& file, bool web_pages_allowed,
                                     std::uint64_t web_page_limit);

// Whether a room key is the character room of `user_id` in the environment
// of `environment` (0 "prod", 1 "dev", 2 "alpha", 3 "local"): it begins with
// "character_<environment>_" and ends with "_user_<user_id>" (the two may
// overlap in a short key). An unknown environment matches nothing.
[[nodiscard]] bool character_room_key_matches(std::string_view key, std::string_view user_id,
                                              std::uint8_t environment);

// The name when it is a valid file name (1 to 255 bytes, not "." or "..",
// no "/" and no NUL) longer than four bytes ending in ".app".
[[nodiscard]] std::optional<std::string> app_bundle_name(const std::optional<std::string>& name);

// A web address a user may follow: the text as given (white space removed
// from both ends) and the host to show (its lower-cased form, without one
// leading "www.").
struct WebLink {
  std::string text;
  std::string display_host;
  friend bool operator==(const WebLink&, const WebLink&) = default;
};

// An absolute http or https address with a host; nothing for any other
// scheme, a text that is not an absolute address, or a missing host. White
// space (Unicode white space included) around the text is dropped.
[[nodiscard]] std::optional<WebLink> parse_web_link(std::string_view text);

}  // namespace tavrin::client_protocol
