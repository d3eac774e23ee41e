// Selectable words by ICU's rules: words, numbers and dictionary-split
// Japanese and Thai are tokens; spaces and punctuation are none.

#include "platform/text/word_segmenter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace tavrin::platform::text {
namespace {

TEST(WordSegmenter, TokensOfLatinCjkAndThaiText) {
  SelectableWordsSegmenter en("en_US");
  const std::u16string latin = u"Hello, world 42!";
  EXPECT_EQ(en.tokens(latin), (std::vector<WordToken>{{0, 5}, {7, 5}, {13, 2}}));

  const struct {
    std::u16string text;
    std::size_t index;
    std::optional<WordToken> expected;
  } cases[] = {
      {latin, 0, WordToken{0, 5}},
      {latin, 4, WordToken{0, 5}},
      {latin, 5, std::nullopt},  // the comma
      {latin, 6, std::nullopt},  // a space
      {latin, 8, WordToken{7, 5}},
      {latin, 14, WordToken{13, 2}},
      {latin, 15, std::nullopt},  // the mark
      {latin, 16, std::nullopt},  // past the end
      {u"", 0, std::nullopt},
      // Units after an astral character count it as two.
      {u"\U0001D400 abc", 4, WordToken{3, 3}},
      // Japanese and Thai have no spaces: ICU's dictionaries split them.
      {u"日本語テキスト", 1, WordToken{0, 3}},
      {u"日本語テキスト", 5, WordToken{3, 4}},
      {u"สวัสดีครับ", 7, WordToken{6, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(en.token_at(c.text, c.index), c.expected);
  }
  // A language ICU has no rules of its own for falls back to the root's.
  SelectableWordsSegmenter unknown("xx_YY");
  EXPECT_EQ(unknown.tokens(latin).size(), 3u);
}

TEST(WordSegmenter, UserLanguageIsTheFirstOfTheEnvironments) {
  const char* saved = std::getenv("LANGUAGE");
  const std::string keep = saved ? saved : "";
  ::setenv("LANGUAGE", "de_DE.UTF-8@euro:fr", 1);
  EXPECT_EQ(user_language(), "de_DE");
  ::setenv("LANGUAGE", "C", 1);
  ::setenv("LC_ALL", "C", 1);
  EXPECT_EQ(user_language(), "en");
  ::unsetenv("LC_ALL");
  if (saved) {
    ::setenv("LANGUAGE", keep.c_str(), 1);
  } else {
    ::unsetenv("LANGUAGE");
  }
}

}  // namespace
}  // namespace tavrin::platform::text
