#pragma once

// The addresses from which the client fetches pictures, and the reading of a
// site icon answer. A stored picture lives at the base address followed by
// "images", the owner segment and the picture's SHA-256 digest in lowercase
// hexadecimal; the picture fetch follows redirects only to https (or plain
// http when its setting allows it) and never to an address with credentials.
// A site icon is kept only when it is at most 262,144 bytes and decodes as a
// picture of at most 128 by 128 pixels.
//
// Pure functions; any thread.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/expected.h"
#include "core/client-protocol/api_error.h"

namespace tavrin::client_protocol {

using ContentDigest = std::array<std::uint8_t, 32>;
// The bytes of an accepted site icon, shared read-only.
using SiteIcon = std::shared_ptr<const std::vector<std::uint8_t>>;

inline constexpr std::size_t kSiteIconMaxBytes = 262'144;
inline constexpr std::uint32_t kSiteIconMaxSide = 128;

// The base of a picture address: a full address, or an origin address with a
// path to set on it.
struct ImageBase {
  ImageBase(std::string full_address, std::optional<std::string> path_text = std::nullopt)  // NOLINT
      : address(std::move(full_address)), path(std::move(path_text)) {}
  std::string address;
  std::optional<std::string> path;
};

// "https" always, "http" when plain http is allowed, nothing else (an address
// without a scheme neither).
[[nodiscard]] bool image_scheme_allowed(std::string_view address, bool allow_plain_http);

// The base, without a final "/", then the segments "images", the owner
// segment (percent-encoded) and the 64 hexadecimal digits of the digest. None
// for an empty, "." or ".." owner; a base that does not parse, carries a user
// name, a password, a query or a fragment, or has a scheme that may not be
// fetched.
[[nodiscard]] std::optional<std::string> image_url(const ImageBase& base, std::string_view owner,
                                                   const ContentDigest& digest, bool allow_plain_http);

// The location of a redirect resolved against the current address, its
// fragment dropped (its query kept). None when it does not parse, carries
// credentials, or its scheme is neither https nor allowed plain http.
[[nodiscard]] std::optional<std::string> resolve_image_redirect(std::string_view current, std::string_view location,
                                                                bool allow_plain_http);

// The bytes as an icon when there are at most 262,144 of them and they decode
// as a PNG picture of at most 128 by 128 pixels; else none.
// TODO: JPEG, GIF, ICO and WebP icons are refused until the core has decoders
// for them.
[[nodiscard]] std::optional<SiteIcon> site_icon_image_check(std::span<const std::uint8_t> bytes);

// The outcome of the site icon request: an icon, no icon (none: 404
// "not_found" or 422 "invalid_host"), or a failure ("invalid_response" for
// bytes that are no acceptable icon; any other failure as it came).
[[nodiscard]] Expected<std::optional<SiteIcon>, ApiError> site_icon_answer(
    Expected<std::vector<std::uint8_t>, ApiError> result);

// Where a downloaded link preview picture is kept: the SHA-256 of the key
// text in lowercase hexadecimal, then ".jpg", in the folder. None without a
// folder.
[[nodiscard]] std::optional<std::filesystem::path> link_preview_image_path(
    const std::optional<std::filesystem::path>& folder, std::string_view key);

}  // namespace tavrin::client_protocol
