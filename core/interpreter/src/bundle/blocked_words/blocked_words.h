#pragma once

// Blocked words: the normalization tables of a blocked-word document, the
// pattern of one blocked term, the user's text prepared into its normalized
// forms (confusables, leet, lower case, Korean syllables written as Hangul or
// typed on Latin keys), and the match of a pattern against a prepared text.
// NFKC, full lower-casing and the letter and number classes are ICU's.
// Pure; any thread.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "core/base/json_value.h"

namespace tavrin::interpreter::blocked_words {

struct BlockedWordTables {
  std::unordered_map<char32_t, std::u32string> leet;
  std::unordered_map<char32_t, std::u32string> confusables;
  std::unordered_map<char32_t, char32_t> keyboard_ko;
  // Lower-cased and passed through the confusables table.
  std::set<std::u32string> allow;
};

// None when a table is missing or malformed.
[[nodiscard]] std::optional<BlockedWordTables> read_tables(const json::JsonValue& document);

// One Hangul syllable as compatibility jamo (final -1 when absent), or an
// item of another kind (a kind code above the Unicode range, its value, and
// -2), such as a consonant the keyboard left without a vowel.
struct SyllableItem {
  std::int32_t first = 0;
  std::int32_t second = 0;
  std::int32_t third = -1;
  friend bool operator==(const SyllableItem&, const SyllableItem&) = default;
};
using SyllableItems = std::vector<SyllableItem>;

struct LetterRun {
  char32_t character = 0;
  std::uint64_t minimum = 1;
  friend bool operator==(const LetterRun&, const LetterRun&) = default;
};
struct LettersPattern {
  std::vector<LetterRun> runs;
  friend bool operator==(const LettersPattern&, const LettersPattern&) = default;
};
struct HangulPattern {
  SyllableItems items;
  friend bool operator==(const HangulPattern&, const HangulPattern&) = default;
};
struct LiteralPattern {
  std::u32string text;
  friend bool operator==(const LiteralPattern&, const LiteralPattern&) = default;
};
using BlockedPattern = std::variant<LettersPattern, HangulPattern, LiteralPattern>;

struct WordList {
  std::vector<std::u32string> tokens;
  // Mode 2: the tokens; otherwise one text, the tokens joined.
  std::vector<std::u32string> joined;
};

struct PreparedInput {
  WordList confusables;
  WordList leet;
  WordList lower;
  std::vector<SyllableItems> korean;
};

[[nodiscard]] BlockedPattern build_pattern(std::string_view term, const BlockedWordTables& tables);
[[nodiscard]] PreparedInput prepare_input(const BlockedWordTables& tables, std::string_view text, std::uint8_t mode);
[[nodiscard]] bool matches(const BlockedPattern& pattern, const PreparedInput& input, bool anywhere);

// Helpers, exposed for their own tests.
[[nodiscard]] std::u32string normalize(std::u32string_view text, const std::unordered_map<char32_t, std::u32string>& table);
// Runs of letters and numbers; with `split`, a change between a letter and a
// number also ends a token.
[[nodiscard]] std::vector<std::u32string> tokenize(std::u32string_view text, bool split);
[[nodiscard]] WordList word_list(const BlockedWordTables& tables, std::u32string_view text, std::uint8_t mode);
// Drops stretched repetitions of a vowel ("아아" is one syllable).
[[nodiscard]] SyllableItems compile_pattern(SyllableItems items);
// The syllables a Latin-letter token types on a Korean two-set keyboard.
[[nodiscard]] std::optional<SyllableItems> keyboard_form(const std::unordered_map<char32_t, char32_t>& table,
                                                         std::u32string_view token);
// Composes compatibility jamo as the Korean two-set keyboard does.
[[nodiscard]] SyllableItems compose_two_set(std::u32string_view jamo);

[[nodiscard]] std::u32string to_utf32(std::string_view text);

}  // namespace tavrin::interpreter::blocked_words
