#include "core/client-protocol/client_utilities.h"

#include <algorithm>
#include <array>
#include <limits>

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

}  // namespace tavrin::client_protocol
