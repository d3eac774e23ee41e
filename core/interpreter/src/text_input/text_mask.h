#pragma once

// Filling a text mask with what a user typed: every "#" of the mask takes one
// typed character, every other mask character is copied. Literal mask
// characters after the last filled slot show only once another typed
// character follows them; typed characters beyond the mask's slots are
// appended as they are. The offsets say where each typed character landed,
// in UTF-16 code units, plus one final offset (the caret's place at the end).
//
// Pure; any thread. Both texts are valid UTF-8 (texts are checked where they
// enter the core).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::interpreter::text_input {

struct FilledMask {
  std::string text;
  std::vector<std::uint32_t> offsets;
  friend bool operator==(const FilledMask&, const FilledMask&) = default;
};

[[nodiscard]] FilledMask fill_text_mask(std::string_view mask, std::string_view typed);

}  // namespace tavrin::interpreter::text_input
