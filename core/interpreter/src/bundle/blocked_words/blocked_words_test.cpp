#include "core/interpreter/src/bundle/blocked_words/blocked_words.h"

#include <gtest/gtest.h>

#include "core/base/json_text.h"

namespace tavrin::interpreter::blocked_words {
namespace {

// The usual Korean two-set layout, the keys a test types.
const std::string kKeyboard =
    R"("keyboard_ko":{"r":"ㄱ","s":"ㄴ","e":"ㄷ","f":"ㄹ","a":"ㅁ","q":"ㅂ","t":"ㅅ","d":"ㅇ","w":"ㅈ","g":"ㅎ",)"
    R"("k":"ㅏ","o":"ㅐ","j":"ㅓ","u":"ㅕ","h":"ㅗ","n":"ㅜ","m":"ㅡ","l":"ㅣ","i":"ㅑ"})";

BlockedWordTables tables(std::string_view extra = "") {
  const std::string text = R"({"normalization":{"leet":{"0":"o","3":"e"},"confusables":{"а":"a","0":"o"},)" + kKeyboard +
                           "}" + std::string(extra) + "}";
  auto document = json::parse(text);
  EXPECT_TRUE(document.has_value()) << text;
  auto read = read_tables(*document);
  EXPECT_TRUE(read.has_value()) << text;
  return read.value_or(BlockedWordTables{});
}

TEST(BlockedWordTablesRead, MalformedTablesRefuseTheWholeList) {
  for (const std::string text : {
           R"({"normalization":{"leet":{"ab":"x"},"confusables":{},"keyboard_ko":{}}})",
           R"({"normalization":{"leet":{},"confusables":{"a":""},"keyboard_ko":{}}})",
           R"({"normalization":{"leet":{},"confusables":{},"keyboard_ko":{"r":"ㄱㄱ"}}})",
           R"({"normalization":{"leet":{},"confusables":{}}})",
           R"({"normalization":[]})",
       }) {
    EXPECT_FALSE(read_tables(*json::parse(text)).has_value()) << text;
  }
  const auto with_allow = tables(R"(,"allow":["Bооk",3,"Ok"])");
  EXPECT_EQ(with_allow.allow, (std::set<std::u32string>{U"bооk", U"ok"}));
}

TEST(BlockedWordPattern, FormsOfTerms) {
  const auto t = tables();
  EXPECT_EQ(build_pattern("Book", t), BlockedPattern(LettersPattern{{{U'b', 1}, {U'o', 2}, {U'k', 1}}}));
  // A confusable maps onto ASCII before the runs are made.
  EXPECT_EQ(build_pattern("bаd", t), BlockedPattern(LettersPattern{{{U'b', 1}, {U'a', 1}, {U'd', 1}}}));
  EXPECT_EQ(build_pattern("Hate Speech", t), BlockedPattern(LiteralPattern{U"hate speech"}));
  // Latin letters beside a syllable are dropped.
  EXPECT_EQ(build_pattern("abc가", t), BlockedPattern(HangulPattern{{{0x3131, 0x314F, -1}}}));
  struct Case {
    std::string term;
    std::size_t items;
  };
  for (const Case& c : std::vector<Case>{{"아아", 1}, {"앙아", 1}, {"아야", 2}, {"아악", 2}}) {
    EXPECT_EQ(std::get<HangulPattern>(build_pattern(c.term, t)).items.size(), c.items) << c.term;
  }
}

TEST(BlockedWordMatch, LettersLiteralsAndHangul) {
  const auto t = tables(R"(,"allow":["boook"])");
  struct Case {
    std::string term;
    std::string text;
    bool anywhere;
    bool matched;
  };
  const std::vector<Case> cases = {
      {"Book", "my boooook", true, true},  {"Book", "xbookx", true, true},       {"Book", "bok", true, false},
      {"Book", "a boook", false, false},   {"Book", "books", false, false},      {"Book", "b00k", false, true},
      {"Book", "ｂｏｏｋ", false, true},    {"naïve", "so NAÏVE!", true, true},
      {"naïve", "naïvely", false, false},     {"naïve", "a naïve b", false, true},
      // Joined texts lose the blanks between tokens, so a literal holding
      // one never matches.
      {"hate speech", "no HATE SPEECH!", true, false}, {"안녕", "dkssud 하세요", true, true}, {"안녕", "말 안녕", false, true},
      {"안녕", "안녕하세요", true, true},   {"안녕", "안녕하세요", false, false}, {"Book", "", true, false},
  };
  for (const auto& c : cases) {
    const auto input = prepare_input(t, c.text, 0);
    EXPECT_EQ(matches(build_pattern(c.term, t), input, c.anywhere), c.matched)
        << c.term << " / " << c.text << " anywhere=" << c.anywhere;
  }
  // An allowed token is gone from the tokens and the joined text.
  const auto allowed = prepare_input(t, "boook", 0);
  EXPECT_TRUE(allowed.confusables.tokens.empty());
  EXPECT_EQ(allowed.confusables.joined, (std::vector<std::u32string>{U""}));
}

TEST(BlockedWordInput, TokensModesAndKoreanForms) {
  const auto t = tables();
  EXPECT_EQ(word_list(t, U"abc123 x", 0).joined, (std::vector<std::u32string>{U"abc123x"}));
  EXPECT_EQ(word_list(t, U"abc123", 1).tokens, (std::vector<std::u32string>{U"abc", U"123"}));
  EXPECT_EQ(word_list(t, U"abc123 x", 2).joined, (std::vector<std::u32string>{U"abc123", U"x"}));

  // Hangul words first, then keyboard forms; one letter, digits or an unknown key give none.
  const auto input = prepare_input(t, "dkssud 가 x a1 dkz", 0);
  ASSERT_EQ(input.korean.size(), 2u);
  EXPECT_EQ(input.korean[0], (SyllableItems{{0x3131, 0x314F, -1}}));
  EXPECT_EQ(input.korean[1], (SyllableItems{{0x3147, 0x314F, 0x3134}, {0x3134, 0x3155, 0x3147}}));
  // The Cyrillic look-alike: Latin in the confusables variant, Cyrillic in the lower-case one.
  const auto cyrillic = prepare_input(t, "bаd", 0);
  EXPECT_EQ(cyrillic.confusables.tokens.front(), U"bad");
  EXPECT_EQ(cyrillic.lower.tokens.front(), U"bаd");
  EXPECT_TRUE(prepare_input(t, "", 0).korean.empty());
}

TEST(BlockedWordInput, TwoSetComposition) {
  const auto t = tables();
  struct Case {
    std::u32string keys;
    SyllableItems items;
  };
  const std::vector<Case> cases = {
      // 닭: a compound final.
      {U"ekfr", {{0x3137, 0x314F, 0x313A}}},
      // 달가: the compound final splits when a vowel follows.
      {U"ekfrk", {{0x3137, 0x314F, 0x3139}, {0x3131, 0x314F, -1}}},
      // 와: a compound vowel.
      {U"dhk", {{0x3147, 0x3158, -1}}},
      // A consonant left without a vowel is an item of its own kind.
      {U"rr", {{0x110000, 0x3131, -2}, {0x110000, 0x3131, -2}}},
  };
  for (const auto& c : cases) EXPECT_EQ(keyboard_form(t.keyboard_ko, c.keys), c.items);
  EXPECT_FALSE(keyboard_form(t.keyboard_ko, U"zz").has_value());
}

}  // namespace
}  // namespace tavrin::interpreter::blocked_words
