#include "core/client-protocol/image_addresses.h"

#include <png.h>

#include <utility>

#include "core/client-protocol/identifiers.h"
#include "core/client-protocol/url_paths.h"
#include "core/client-protocol/url_text.h"

namespace tavrin::client_protocol {
namespace {

bool scheme_allowed(const std::optional<std::string>& scheme, bool allow_plain_http) {
  if (!scheme) return false;
  if (*scheme == "https") return true;
  return *scheme == "http" && allow_plain_http;
}

bool has_credentials(const UrlText& url) {
  const auto user = url.user();
  return (user && !user->empty()) || url.password().has_value();
}

// Decodes the whole picture so that a broken body is refused, not only a
// broken header.
bool png_within_side(std::span<const std::uint8_t> bytes) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0) return false;
  if (image.width == 0 || image.height == 0 || image.width > kSiteIconMaxSide || image.height > kSiteIconMaxSide) {
    png_image_free(&image);
    return false;
  }
  image.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
  const bool decoded = png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return decoded;
}

}  // namespace

bool image_scheme_allowed(std::string_view address, bool allow_plain_http) {
  const auto url = UrlText::parse(address);
  return url && scheme_allowed(url->scheme(), allow_plain_http);
}

std::optional<std::string> image_url(const ImageBase& base, std::string_view owner, const ContentDigest& digest,
                                     bool allow_plain_http) {
  if (owner.empty() || owner == "." || owner == "..") return std::nullopt;
  auto url = UrlText::parse(base.address);
  if (!url) return std::nullopt;
  if (base.path && !url->set_path(*base.path)) return std::nullopt;
  if (has_credentials(*url) || url->query() || url->fragment()) return std::nullopt;
  if (!scheme_allowed(url->scheme(), allow_plain_http)) return std::nullopt;
  auto path = url->path();
  if (!path || path->empty() || path->front() != '/') return std::nullopt;
  if (path->back() == '/') path->pop_back();
  *path += "/images/" + escape_path_segment(owner) + "/" + hex_lower(std::span<const std::uint8_t>(digest));
  if (!url->set_path(*path)) return std::nullopt;
  return url->text();
}

std::optional<std::string> resolve_image_redirect(std::string_view current, std::string_view location,
                                                  bool allow_plain_http) {
  auto url = UrlText::parse(current);
  if (!url || !url->resolve(location)) return std::nullopt;
  if (has_credentials(*url) || !scheme_allowed(url->scheme(), allow_plain_http)) return std::nullopt;
  url->clear_fragment();
  return url->text();
}

std::optional<SiteIcon> site_icon_image_check(std::span<const std::uint8_t> bytes) {
  if (bytes.size() > kSiteIconMaxBytes || !png_within_side(bytes)) return std::nullopt;
  return std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
}

Expected<std::optional<SiteIcon>, ApiError> site_icon_answer(Expected<std::vector<std::uint8_t>, ApiError> result) {
  if (result) {
    if (auto icon = site_icon_image_check(*result)) return std::optional<SiteIcon>(std::move(*icon));
    return tl::unexpected(ApiError::invalid_response());
  }
  if (const auto* rejected = std::get_if<ApiError::Rejected>(&result.error().value())) {
    if ((rejected->status == 404 && rejected->code == "not_found") ||
        (rejected->status == 422 && rejected->code == "invalid_host")) {
      return std::optional<SiteIcon>();
    }
  }
  return tl::unexpected(std::move(result.error()));
}

std::optional<std::filesystem::path> link_preview_image_path(const std::optional<std::filesystem::path>& folder,
                                                             std::string_view key) {
  if (!folder) return std::nullopt;
  return *folder / (sha256_hex(key) + ".jpg");
}

}  // namespace tavrin::client_protocol
