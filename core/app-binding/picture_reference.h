#pragma once

// The picture reference an image atom carries, and the kinds the picture store
// sorts references into. A reference is either a structured folder-picture
// reference or a text; the ordered set of changed references puts folder
// pictures first (by id, then the optional pair of texts with an absent pair
// first, then the source text), then texts, all compared byte by byte.
//
// Plain values; no thread affinity.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace tavrin::app_binding {

struct FolderPictureRef {
  std::string id;
  std::optional<std::pair<std::string, std::string>> pair;
  std::string source;

  friend auto operator<=>(const FolderPictureRef&, const FolderPictureRef&) = default;
  friend bool operator==(const FolderPictureRef&, const FolderPictureRef&) = default;
};

// Index 0 (folder pictures) orders before index 1 (texts).
using PictureReference = std::variant<FolderPictureRef, std::string>;

enum class PictureKind : std::uint8_t {
  FolderPicture,
  CharacterAvatar,
  ProfileAvatar,
  SiteIcon,
  WebPicture,
  StoredPicture,
  AttachmentsQueuePicture,
  IssueAttachmentsQueuePicture,
  MiniAppIcon,
  ContactThumbnail,
  ScreenshotCapture,
  UnknownPicture,
};

// A reference read into its kind and what that kind keeps: the host of a site
// icon, the whole text of a web or stored picture, the rest of an issue
// attachments queue picture, the mini app's name; nothing for the others.
struct PictureRead {
  PictureKind kind = PictureKind::UnknownPicture;
  std::string kept;
  std::optional<FolderPictureRef> folder;
};

// Texts longer than this are unknown pictures.
inline constexpr std::size_t kMaxPictureTextBytes = 4096;

[[nodiscard]] PictureRead read_picture_reference(const PictureReference& reference);
[[nodiscard]] PictureRead read_picture_text(std::string_view text);

// At most 253 bytes, at least two labels; each label 1 to 63 of a-z, 0-9 and
// "-", neither beginning nor ending with "-".
[[nodiscard]] bool is_site_icon_host(std::string_view host);

// A text that begins "http://" or "https://", scheme letters of either case.
[[nodiscard]] bool is_web_address(std::string_view text);

}  // namespace tavrin::app_binding
