// Korean words stay whole across line breaks; other text keeps its breaks.

#include "platform/text/word_joiners.h"

#include <gtest/gtest.h>

#include "platform/text/text_composer.h"

namespace tavrin::platform::text {
namespace {

const std::string J(kWordJoiner);

TEST(WordJoiners, JoinLettersNextToHangulOnly) {
  struct Case {
    const char* in;
    std::string out;
  } cases[] = {
      {"hello world", "hello world"},
      {"한국어", "한" + J + "국" + J + "어"},
      {"한 국", "한 국"},                       // spaces stay breakable
      {"3개", "3" + J + "개"},                   // digits join Hangul
      {"한,국", "한,국"},                         // punctuation never joins
      {"A한", "A" + J + "한"},
      {"😀한", "😀한"},                           // outside the basic plane: no joiner
      {"", ""},
  };
  for (const Case& c : cases) {
    WordJoiners line;
    EXPECT_EQ(line.join(c.in), c.out) << c.in;
  }
}

TEST(WordJoiners, RunsOnOneLineSeeTheRunBeforeThem) {
  WordJoiners line;
  EXPECT_EQ(line.join("안"), "안");
  EXPECT_EQ(line.join(""), "");  // an empty run leaves the line as it was
  EXPECT_EQ(line.join("녕"), J + "녕");
}

TEST(WordJoiners, CharactersBeforeCountAJoinerWithItsCharacter) {
  const std::u16string piece = u"한국a";
  const std::u16string joined = u"한\u2060국\u2060a";
  struct Case {
    std::size_t offset, before;
  } cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 3}, {9, 3}};
  for (const Case& c : cases) EXPECT_EQ(WordJoiners::characters_before(joined, piece, c.offset), c.before) << c.offset;
  EXPECT_EQ(WordJoiners::characters_before(u"", u"", 3), 0u);
}

TEST(WordJoiners, PangoWrapsJoinedKoreanOnlyAtSpaces) {
  auto& composer = TextComposer::shared();
  TextFormat f;
  f.size = 15;
  WordJoiners line;
  const std::string joined = line.join("가나다라마바사 아자차카타파하");
  const TextLayout plain = composer.compose("가나다라마바사 아자차카타파하", f, 80);
  const TextLayout kept = composer.compose(joined, f, 130);
  // Each word is about 105 wide: joined, a 130 width gives one word per line.
  EXPECT_EQ(kept.line_count(), 2);
  // Unjoined, Pango breaks inside the words at 80.
  EXPECT_GT(plain.line_count(), 2);
}

}  // namespace
}  // namespace tavrin::platform::text
