#include "core/base/cbor_writer.h"

#include <algorithm>
#include <bit>

namespace tavrin::render::wire::cbor {

void write_text(Output& out, std::string_view text) {
  write_head(out, kMajorText, text.size());
  out.insert(out.end(), text.begin(), text.end());
}

void write_bytes(Output& out, std::span<const std::uint8_t> bytes) {
  write_head(out, kMajorByteString, bytes.size());
  out.insert(out.end(), bytes.begin(), bytes.end());
}

void write_f64(Output& out, double value) {
  // Adding positive zero turns -0.0 into +0.0 and leaves every other value.
  const std::uint64_t bits = __builtin_bswap64(std::bit_cast<std::uint64_t>(value + 0.0));
  std::uint8_t item[9];
  item[0] = 0xFB;
  std::memcpy(item + 1, &bits, 8);
  out.insert(out.end(), item, item + 9);
}

Output& RenderRecordWriter::key(std::uint64_t key) {
  TAVRIN_CHECK(!finished_);
  if (last_key_ && key <= *last_key_) {
    base::panic("a record's keys are written in ascending order, each once");
  }
  last_key_ = key;
  ++count_;
  write_uint(*output_, key);
  return *output_;
}

void RenderRecordWriter::optional_f64(std::uint64_t key, std::optional<double> value) {
  if (!value) return;
  write_f64(this->key(key), *value);
}

void RenderRecordWriter::optional_text(std::uint64_t key, std::optional<std::string_view> value) {
  if (!value) return;
  write_text(this->key(key), *value);
}

void RenderRecordWriter::finish() {
  TAVRIN_CHECK(!finished_);
  finished_ = true;
  Output& out = *output_;
  TAVRIN_CHECK(head_position_ < out.size() && out[head_position_] == 0xA0);
  if (count_ < 24) {
    out[head_position_] = static_cast<std::uint8_t>(0xA0 + count_);
    return;
  }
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
