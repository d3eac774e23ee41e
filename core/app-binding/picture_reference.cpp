#include "core/app-binding/picture_reference.h"

#include "core/base/ascii.h"

namespace tavrin::app_binding {

namespace {

bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// 36 characters in the 8-4-4-4-12 form, hexadecimal digits of either case.
bool is_bare_id(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool hyphen_place = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen_place ? text[i] != '-' : !is_hex_digit(text[i])) return false;
  }
  return true;
}

bool is_label_character(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }

}  // namespace

bool is_web_address(std::string_view text) {
  return ascii::starts_with_ignoring_case(text, "http://") || ascii::starts_with_ignoring_case(text, "https://");
}

bool is_site_icon_host(std::string_view host) {
  if (host.empty() || host.size() > 253) return false;
  std::size_t labels = 0;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = host.find('.', start);
    const std::string_view label =
        host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    for (const char c : label) {
      if (!is_label_character(c)) return false;
    }
    ++labels;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return labels >= 2;
}

PictureRead read_picture_text(std::string_view text) {
  PictureRead read;
  if (text.size() > kMaxPictureTextBytes) return read;
  if (is_web_address(text)) return {PictureKind::WebPicture, std::string(text), std::nullopt};

  const std::size_t slash = text.find('/');
  if (slash == std::string_view::npos) {
    if (text == "character_avatar") read.kind = PictureKind::CharacterAvatar;
    if (text == "profile_avatar") read.kind = PictureKind::ProfileAvatar;
    if (text == "screenshot_capture") read.kind = PictureKind::ScreenshotCapture;
    if (is_bare_id(text)) return {PictureKind::StoredPicture, std::string(text), std::nullopt};
    return read;
  }
  const std::string_view prefix = text.substr(0, slash);
  const std::string_view rest = text.substr(slash + 1);
  if (rest.empty()) return read;
  if (prefix == "site_icon" || prefix == "vault_login_icon") {
    if (is_site_icon_host(rest)) return {PictureKind::SiteIcon, std::string(rest), std::nullopt};
    return read;
  }
  if (prefix == "attachments") return {PictureKind::StoredPicture, std::string(text), std::nullopt};
  if (prefix == "attachments_queue") return {PictureKind::AttachmentsQueuePicture, {}, std::nullopt};
  if (prefix == "issue_attachments_queue") {
    return {PictureKind::IssueAttachmentsQueuePicture, std::string(rest), std::nullopt};
  }
  if (prefix == "mini_app_icon") return {PictureKind::MiniAppIcon, std::string(rest), std::nullopt};
  if (prefix == "contact_thumbnail") return {PictureKind::ContactThumbnail, {}, std::nullopt};
  return read;
}

PictureRead read_picture_reference(const PictureReference& reference) {
  if (const auto* folder = std::get_if<FolderPictureRef>(&reference)) {
    return {PictureKind::FolderPicture, {}, *folder};
  }
  return read_picture_text(std::get<std::string>(reference));
}

}  // namespace tavrin::app_binding
