#include "core/client-protocol/framed_body.h"

#include <algorithm>

namespace tavrin::client_protocol {

bool BytesBodySource::read_at(std::uint64_t offset, std::span<std::uint8_t> into) const {
  if (offset > size() || into.size() > size() - offset) return false;
  std::copy_n(bytes_->begin() + static_cast<std::ptrdiff_t>(offset), into.size(), into.begin());
  return true;
}

FramedBody::FramedBody(std::shared_ptr<const BodySource> source, std::function<void()> stamp)
    : source_(std::move(source)), stamp_(std::move(stamp)), size_(source_ ? source_->size() : 0) {}

std::optional<std::size_t> FramedBody::next_frame(std::span<std::uint8_t> into) {
  if (is_end()) return std::size_t{0};
  const auto n = static_cast<std::size_t>(std::min<std::uint64_t>({remaining(), kFrameSize, into.size()}));
  if (n == 0) return std::size_t{0};
  if (!source_->read_at(offset_, into.first(n))) return std::nullopt;
  offset_ += n;
  if (stamp_) stamp_();
  return n;
}

bool FramedBody::seek(std::uint64_t offset) {
  if (offset > size_) return false;
  offset_ = offset;
  return true;
}

}  // namespace tavrin::client_protocol
