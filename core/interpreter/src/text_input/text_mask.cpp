#include "core/interpreter/src/text_input/text_mask.h"

#include <algorithm>
#include <limits>

namespace tavrin::interpreter::text_input {

namespace {

// One character of valid UTF-8 from `text` at `at`: its byte length.
std::size_t character_length(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 1;
  if (lead >= 0xF0) {
    length = 4;
  } else if (lead >= 0xE0) {
    length = 3;
  } else if (lead >= 0xC0) {
    length = 2;
  }
  return std::min(length, text.size() - at);
}

// UTF-16 units of a UTF-8 character: two for the four-byte forms.
std::uint32_t utf16_units(std::size_t utf8_length) { return utf8_length == 4 ? 2 : 1; }

class Filler {
 public:
  void append(std::string_view character) {
    text_.append(character);
    advance(utf16_units(character.size()));
  }
  void append_run(std::string_view run) {
    for (std::size_t at = 0; at < run.size();) {
      const std::size_t length = character_length(run, at);
      append(run.substr(at, length));
      at += length;
    }
  }
  void mark() { offsets_.push_back(length_); }
  FilledMask finish() && {
    mark();
    return FilledMask{std::move(text_), std::move(offsets_)};
  }

 private:
  void advance(std::uint32_t units) {
    constexpr std::uint32_t kMost = std::numeric_limits<std::uint32_t>::max();
    length_ = units > kMost - length_ ? kMost : length_ + units;
  }
  std::string text_;
  std::vector<std::uint32_t> offsets_;
  std::uint32_t length_ = 0;
};

}  // namespace

FilledMask fill_text_mask(std::string_view mask, std::string_view typed) {
  Filler out;
  std::size_t mask_at = 0;
  std::size_t typed_at = 0;
  bool placed = false;
  for (;;) {
    const std::size_t slot = mask.find('#', mask_at);
    if (slot == std::string_view::npos) {
      // No slot left: the pending literals are dropped and the rest of the
      // typed text follows as it is.
      while (typed_at < typed.size()) {
        const std::size_t length = character_length(typed, typed_at);
        out.mark();
        out.append(typed.substr(typed_at, length));
        typed_at += length;
      }
      break;
    }
    const std::string_view pending = mask.substr(mask_at, slot - mask_at);
    if (typed_at >= typed.size()) {
      if (placed) out.append_run(pending);
      break;
    }
    out.append_run(pending);
    const std::size_t length = character_length(typed, typed_at);
    out.mark();
    out.append(typed.substr(typed_at, length));
    typed_at += length;
    placed = true;
    mask_at = slot + 1;
  }
  return std::move(out).finish();
}

}  // namespace tavrin::interpreter::text_input
