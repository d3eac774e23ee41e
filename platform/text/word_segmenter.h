#pragma once

// Selectable words of a text for the user's language: ICU's word break
// rules, keeping the segments that are words (letters, numbers, kana,
// ideographs) and dropping spaces and punctuation. Positions count UTF-16
// units.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::platform::text {

struct WordToken {
  std::size_t start = 0, length = 0;  // UTF-16 units
  friend bool operator==(const WordToken&, const WordToken&) = default;
};

// The first of the user's languages as a locale name ("de_DE" of
// "de_DE.UTF-8@euro"); "en" when the environment names only C or POSIX.
[[nodiscard]] std::string user_language();

class SelectableWordsSegmenter {
 public:
  // A segmenter for `language` (a locale name); an unknown one takes ICU's
  // root rules.
  explicit SelectableWordsSegmenter(const std::string& language);
  ~SelectableWordsSegmenter();
  SelectableWordsSegmenter(const SelectableWordsSegmenter&) = delete;
  SelectableWordsSegmenter& operator=(const SelectableWordsSegmenter&) = delete;

  // The word holding the unit at `index`; none at a space, a punctuation
  // mark or past the end.
  [[nodiscard]] std::optional<WordToken> token_at(std::u16string_view text, std::size_t index) const;
  // Every word of the text in order.
  [[nodiscard]] std::vector<WordToken> tokens(std::u16string_view text) const;

 private:
  struct Rules;
  std::unique_ptr<Rules> rules_;
};

}  // namespace tavrin::platform::text
