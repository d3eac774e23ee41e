#pragma once

// Attachment downloads: the original, thumbnail or animation of an attachment
// reference fetched into memory (optionally only its first bytes, with a
// Range), downloaded into a file, or fetched as an account picture. Every
// fetch is an authorized account request; streamed fetches are raced against
// the account scope's end, so a scope that ends mid-body fails the fetch
// rather than cutting it short silently.
//
// A download into a file writes a partial file next to the destination, named
// with a suffix unique to the download, and renames it onto the destination
// only after the whole body was written and flushed: the destination is never
// touched before, so a failed download leaves the previous file as it was. A
// failed or abandoned download removes its partial file. Every run asks for
// the whole content from its first byte.
//
// Operations run inside the caller's task; file steps run on the blocking
// pool, one at a time, gated by a stop flag of the run.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/base/expected.h"
#include "core/client-protocol/attachment_answers.h"
#include "core/client-protocol/attachment_upload.h"
#include "core/runtime/async.h"

namespace tavrin::client_protocol::attachment {

// The content, or with `count` only its first `count` bytes (fewer when the
// content is shorter).
[[nodiscard]] runtime::Async<Expected<std::vector<std::uint8_t>, UploadError>> fetch_bytes(
    AttachmentContext context, std::string reference, AttachmentVariant variant, std::optional<std::uint64_t> count);

[[nodiscard]] runtime::Async<Expected<void, UploadError>> download_to_file(AttachmentContext context,
                                                                           std::string reference,
                                                                           AttachmentVariant variant,
                                                                           std::filesystem::path destination);
// One run, and after a transient failure (transport, HTTP 429 or 503) one
// more at once, whose result is final.
[[nodiscard]] runtime::Async<Expected<void, UploadError>> download_to_file_retrying(
    AttachmentContext context, std::string reference, AttachmentVariant variant, std::filesystem::path destination);

// The thumbnail of an account picture, fetched once more after a transient
// failure, then classified.
[[nodiscard]] runtime::Async<PictureFetch> fetch_picture(AttachmentContext context, std::string reference);

// The partial file of a download to `destination`: its name, ".partial." and
// `unique`.
[[nodiscard]] std::filesystem::path partial_path(const std::filesystem::path& destination, std::string_view unique);

}  // namespace tavrin::client_protocol::attachment
