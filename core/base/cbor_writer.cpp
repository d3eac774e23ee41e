#include "core/base/cbor_writer.h"

#include <algorithm>

namespace tavrin::render::wire::cbor {

void write_wide_head(Output& out, std::uint8_t initial, std::uint64_t argument) {
  std::uint8_t head[9];
  std::size_t size;
  if (argument <= 0xFFFFFFFF) {
    head[0] = initial | 26;
    for (int i = 0; i < 4; ++i) head[1 + i] = static_cast<std::uint8_t>(argument >> (24 - 8 * i));
    size = 5;
  } else {
    head[0] = initial | 27;
    for (int i = 0; i < 8; ++i) head[1 + i] = static_cast<std::uint8_t>(argument >> (56 - 8 * i));
    size = 9;
  }
  out.insert(out.end(), head, head + size);
}

void write_bytes(Output& out, std::span<const std::uint8_t> bytes) {
  write_head(out, kMajorByteString, bytes.size());
  out.insert(out.end(), bytes.begin(), bytes.end());
}

void RenderRecordWriter::key_out_of_order() {
  base::panic("a record's keys are written in ascending order, each once");
}

void RenderRecordWriter::optional_f64(std::uint64_t key, std::optional<double> value) {
  if (!value) return;
  write_f64(this->key(key), *value);
}

void RenderRecordWriter::optional_text(std::uint64_t key, std::optional<std::string_view> value) {
  if (!value) return;
  write_text(this->key(key), *value);
}

void RenderRecordWriter::move_entries_for_head() {
  Output& out = *output_;
  // Write the real head at the end, then rotate it into the placeholder's
  // place: the entries move towards the end by the head's extra bytes.
  const std::size_t end_before = out.size();
  write_head(out, kMajorMap, count_);
  const std::size_t head_size = out.size() - end_before;
  out.erase(out.begin() + static_cast<std::ptrdiff_t>(head_position_));
  std::rotate(out.begin() + static_cast<std::ptrdiff_t>(head_position_),
              out.end() - static_cast<std::ptrdiff_t>(head_size), out.end());
}

}  // namespace tavrin::render::wire::cbor
