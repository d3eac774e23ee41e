#pragma once

// A request body handed to the HTTP client in frames of at most 64 KiB: the
// bytes come from a body source (in memory or a file), and every frame taken
// is stamped through the caller's progress callback, so that a slow upload
// counts as progress for the transport's stall watch.
//
// Owner: the transfer that sends it; one call at a time.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

#include "core/client-protocol/http_request.h"

namespace tavrin::client_protocol {

// The bytes of a body held in memory, as a body source.
class BytesBodySource final : public BodySource {
 public:
  explicit BytesBodySource(SharedBytes bytes) : bytes_(std::move(bytes)) {}
  [[nodiscard]] std::uint64_t size() const override { return bytes_ ? bytes_->size() : 0; }
  [[nodiscard]] bool read_at(std::uint64_t offset, std::span<std::uint8_t> into) const override;

 private:
  SharedBytes bytes_;
};

class FramedBody {
 public:
  static constexpr std::size_t kFrameSize = 65'536;

  // `stamp` runs once for every data frame taken (never for the end).
  FramedBody(std::shared_ptr<const BodySource> source, std::function<void()> stamp);

  // Copies the next frame, min(remaining, 64 KiB, `into`'s size) bytes, into
  // `into`; 0 at the end of the body; nothing when the source failed.
  [[nodiscard]] std::optional<std::size_t> next_frame(std::span<std::uint8_t> into);
  // True when no bytes remain.
  [[nodiscard]] bool is_end() const { return remaining() == 0; }
  // The exact number of bytes still to be taken.
  [[nodiscard]] std::uint64_t size_hint() const { return remaining(); }
  // Starts again from `offset` (the HTTP client rewinds a body it must send
  // again); false past the end.
  [[nodiscard]] bool seek(std::uint64_t offset);

 private:
  [[nodiscard]] std::uint64_t remaining() const { return size_ - offset_; }

  std::shared_ptr<const BodySource> source_;
  std::function<void()> stamp_;
  std::uint64_t size_ = 0;
  std::uint64_t offset_ = 0;
};

}  // namespace tavrin::client_protocol
