#include "core/client-protocol/client_utilities.h"

#include <algorithm>
#include <array>
#include <limits>

#include "core/client-protocol/host_names.h"

namespace tavrin::client_protocol {

std::string format_byte_size(std::uint64_t size) {
  constexpr std::uint64_t kKib = 1024;
  constexpr std::uint64_t kMib = 1'048'576;
  if (size < kKib) return std::to_string(size) + " B";
  if (size < kMib) return std::to_string(size / kKib) + " KB";
  // Tenths of a mebibyte, half up: (size * 20 + 1 MiB) / (20 MiB).
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  const std::uint64_t scaled = size > (kMax - kMib) / 20 ? kMax : size * 20 + kMib;
  const std::uint64_t whole = scaled / 20'971'520;
  const std::uint64_t tenth = (scaled / 2'097'152) % 10;
  return std::to_string(whole) + "." + std::to_string(tenth) + " MB";
}

ChatFileView view_kind(const ChatFileFacts& file, bool web_pages_allowed, std::uint64_t web_page_limit) {
  if (file.flagged) return ChatFileView::none;
  std::string_view name = file.display_name ? std::string_view(*file.display_name) : std::string_view(file.path);
  if (!file.display_name) {
    if (const auto slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
  }
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return ChatFileView::other;
  std::string extension(name.substr(dot + 1));
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  const auto over = [&file](std::uint64_t limit) { return file.size && *file.size > limit; };
  if (extension == "markdown" || extension == "md") {
    return over(kMarkdownViewLimit) ? ChatFileView::other : ChatFileView::markdown;
  }
  if (extension == "html" || extension == "htm") {
    if (!web_pages_allowed || over(web_page_limit)) return ChatFileView::other;
    return ChatFileView::web_page;
  }
  static constexpr std::array<std::string_view, 11> kViewed = {"png",  "jpg",  "gif",  "bmp",  "tif", "jpeg",
                                                              "webp", "heic", "heif", "tiff", "txt"};
  if (std::find(kViewed.begin(), kViewed.end(), extension) != kViewed.end()) return ChatFileView::picture_or_text;
  return ChatFileView::other;
}

bool character_room_key_matches(std::string_view key, std::string_view user_id, std::uint8_t environment) {
  static constexpr std::array<std::string_view, 4> kEnvironments = {"prod", "dev", "alpha", "local"};
  if (environment >= kEnvironments.size()) return false;
  const std::string prefix = "character_" + std::string(kEnvironments[environment]) + "_";
  const std::string suffix = "_user_" + std::string(user_id);
  return key.starts_with(prefix) && key.ends_with(suffix);
}

std::optional<std::string> app_bundle_name(const std::optional<std::string>& name) {
  if (!name) return std::nullopt;
  const std::string& text = *name;
  const bool valid_file_name = !text.empty() && text.size() <= 255 && text != "." && text != ".." &&
                               text.find('/') == std::string::npos && text.find('\0') == std::string::npos;
  if (!valid_file_name || text.size() <= 4 || !text.ends_with(".app")) return std::nullopt;
  return text;
}

namespace {

// The length of the white space code point at the start (or, with
// `from_end`, at the end) of `text`; 0 when there is none.
std::size_t white_space_at(std::string_view text, bool from_end) {
  static constexpr std::array<std::string_view, 20> kWide = {
      "\xc2\x85",     "\xc2\xa0",     "\xe1\x9a\x80", "\xe2\x80\x80", "\xe2\x80\x81",
      "\xe2\x80\x82", "\xe2\x80\x83", "\xe2\x80\x84", "\xe2\x80\x85", "\xe2\x80\x86",
      "\xe2\x80\x87", "\xe2\x80\x88", "\xe2\x80\x89", "\xe2\x80\x8a", "\xe2\x80\xa8",
      "\xe2\x80\xa9", "\xe2\x80\xaf", "\xe2\x81\x9f", "\xe3\x80\x80", "\x20"};
  if (text.empty()) return 0;
  const char edge = from_end ? text.back() : text.front();
  if (edge == '\t' || edge == '\n' || edge == '\v' || edge == '\f' || edge == '\r') return 1;
  for (const std::string_view wide : kWide) {
    if (from_end ? text.ends_with(wide) : text.starts_with(wide)) return wide.size();
  }
  return 0;
}

}  // namespace

std::optional<WebLink> parse_web_link(std::string_view text) {
  while (const std::size_t n = white_space_at(text, false)) text.remove_prefix(n);
  while (const std::size_t n = white_space_at(text, true)) text.remove_suffix(n);
  const auto origin = url_origin(text);
  if (!origin || (origin->scheme != "http" && origin->scheme != "https") || origin->host.empty()) {
    return std::nullopt;
  }
  // Only "scheme://" opens an absolute address here.
  if (text.substr(origin->scheme.size(), 3) != "://") return std::nullopt;
  std::string host = origin->ipv6 ? "[" + origin->host + "]" : origin->host;
  if (host.starts_with("www.")) host.erase(0, 4);
  return WebLink{std::string(text), std::move(host)};
}

}  // namespace tavrin::client_protocol
