#include "core/message-format/message_format.h"

#include <gtest/gtest.h>

#include <string>

namespace tavrin::message_format {
namespace {

constexpr std::uint8_t kEn = 0;
constexpr std::uint8_t kKo = 1;

// Parses and formats; the result or the error's text.
std::string run(const std::string& text, const NamedValues& values, std::uint8_t language = kEn) {
  auto parsed = parse(text);
  if (!parsed) return "syntax: " + parsed.error().message;
  auto formatted = format(*parsed, values, language);
  if (!formatted) return "format: " + formatted.error().debug_text();
  return *formatted;
}

TEST(MessageFormat, PlainArgumentsAndTextAsWritten) {
  EXPECT_EQ(run("Step {number}", {{"number", std::int64_t{3}}}), "Step 3");
  EXPECT_EQ(run("Step {number}", {}), "format: MissingValue { argument: \"number\" }");
  EXPECT_EQ(run("{ a }-{b}", {{"a", std::string("x")}, {"b", std::int64_t{-42}}}), "x--42");
  EXPECT_EQ(run("No. #{n}", {{"n", std::int64_t{5}}}), "No. #5");
  EXPECT_EQ(run("", {}), "");
  EXPECT_EQ(run("한국어 {n}", {{"n", std::int64_t{1234567}}}), "한국어 1234567");  // no grouping
}

TEST(MessageFormat, PluralPicksExplicitThenCategoryThenOther) {
  const std::string items = "{n, plural, =0 {none} one {# item} other {# items}}";
  struct Case {
    std::int64_t n;
    std::uint8_t language;
    const char* text;
  };
  for (const Case& c : {Case{0, kEn, "none"}, Case{1, kEn, "1 item"}, Case{5, kEn, "5 items"},
                        Case{-1, kEn, "-1 items"}, Case{1, kKo, "1 items"}, Case{0, kKo, "none"}}) {
    EXPECT_EQ(run(items, {{"n", c.n}}, c.language), c.text) << c.n << " in " << int(c.language);
  }
  // The first explicit case that matches wins, whatever its place.
  EXPECT_EQ(run("{n, plural, one {a} =1 {b} =1.0 {c} other {d}}", {{"n", std::int64_t{1}}}), "b");
  EXPECT_EQ(run("{n, plural, other {#}}", {{"n", std::string("x")}}),
            "format: PluralNotInteger { argument: \"n\" }");
  EXPECT_EQ(run("{n, plural, other {x}}", {}), "format: MissingValue { argument: \"n\" }");
}

TEST(MessageFormat, SelectComparesTextsAndNumberSignReachesThroughIt) {
  const std::string text = "{g, select, a {A{n, plural, one {#!} other {# #}}} other {{g}}}";
  EXPECT_EQ(run(text, {{"g", std::string("a")}, {"n", std::int64_t{1}}}), "A1!");
  EXPECT_EQ(run(text, {{"g", std::string("a")}, {"n", std::int64_t{2}}}), "A2 2");
  EXPECT_EQ(run(text, {{"g", std::string("b")}}), "b");
  EXPECT_EQ(run("{k, select, 7 {seven} other {?}}", {{"k", std::int64_t{7}}}), "seven");
  // "#" in a select outside any plural is text.
  EXPECT_EQ(run("{k, select, other {#}}", {{"k", std::string("x")}}), "#");
  EXPECT_EQ(run("{n, plural, other {{k, select, other {#}}}}", {{"n", std::int64_t{4}}, {"k", std::string("x")}}),
            "4");
}

TEST(MessageFormat, SyntaxErrorsNameTheFaultAndPlace) {
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {"{name", "expected , at 5 in {name"},
      {"a } b", "unmatched } at 2 in a } b"},
      {"{n, number", "expected , at 10 in {n, number"},
      {"{n, date, {x}}", "unclosed format argument at 10 in {n, date, {x}}"},
      {"{n, date, short", "unclosed format argument at 15 in {n, date, short"},
      {"{n, plural, one {x}}", "plural argument requires an other case at 20 in {n, plural, one {x}}"},
      {"{n, plural, some {x} other {y}}", "expected a plural case key at 12 in {n, plural, some {x} other {y}}"},
      {"{k, select, a {x} a {y} other {z}}", "duplicate select case a at 19 in {k, select, a {x} a {y} other {z}}"},
      {"{}", "expected an argument name at 1 in {}"},
      {"{9}", "expected an argument name at 1 in {9}"},
      {"{n,}", "expected an argument type at 3 in {n,}"},
      {"{n x}", "expected , at 3 in {n x}"},
      {"{n, plural other {x}}", "expected , at 11 in {n, plural other {x}}"},
      {"{n, plural, other {x}", "unclosed plural argument at 21 in {n, plural, other {x}"},
      {"{n, plural, other {x", "unclosed { at 20 in {n, plural, other {x"},
      {"{n, plural, other x}", "expected { at 18 in {n, plural, other x}"},
      {"{k, select, =1 {x} other {y}}", "expected a select case key at 12 in {k, select, =1 {x} other {y}}"},
      {"{n, plural, =x {a} other {b}}", "expected a plural case key at 12 in {n, plural, =x {a} other {b}}"},
      {"{n, plural, =1 {a} =1 {b} other {c}}", "duplicate plural case =1 at 21 in {n, plural, =1 {a} =1 {b} other {c}}"},
      {"책 }", "unmatched } at 2 in 책 }"},
  };
  for (const Case& c : cases) {
    auto parsed = parse(c.text);
    ASSERT_FALSE(parsed) << c.text;
    EXPECT_EQ(parsed.error().message, c.error);
  }
}

TEST(MessageFormat, ChoicesNestSixteenDeep) {
  const auto nested = [](int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += "{n, plural, other {";
    text += "#";
    for (int i = 0; i < depth; ++i) text += "}}";
    return text;
  };
  EXPECT_EQ(run(nested(16), {{"n", std::int64_t{2}}}), "2");
  auto refused = parse(nested(17));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message.substr(0, 41), "plural and select are nested too deeply a");
}

TEST(MessageFormat, KoreanParticlesFollowTheFinalSound) {
  struct Case {
    const char* word;
    const char* style;
    const char* text;
  };
  const Case cases[] = {
      {"책", "은/는", "책은"},      {"사과", "은/는", "사과는"},  {"cat", "은/는", "cat은"},
      {"desk", "은/는", "desk는"},  {"서울", "으로/로", "서울로"}, {"부산", "으로/로", "부산으로"},
      {"서울", "이/가", "서울이"},   {"apple", "으로/로", "apple로"}, {"Tom", "이/가", "Tom이"},
      {"back", "을/를", "back을"},  {"Bobb", "을/를", "Bobb을"},  {"milk", "을/를", "milk를"},
      {"king", "과/와", "king과"},  {"3", "을/를", "3을"},       {"1", "으로/로", "1로"},
      {"7", "을/를", "7을"},        {"9", "을/를", "9를"},       {"?!", "은/는", "?!는"},
      {"", "은/는", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(std::string("{w, particle, ") + c.style + "}", {{"w", std::string(c.word)}}, kKo), c.text)
        << c.word << " " << c.style;
  }
  EXPECT_EQ(run("{w, particle, 은/는}", {{"w", std::string("책")}}, kEn),
            "format: Formatter { argument: \"w\", format_type: \"particle\", cause: NotRegistered }");
  EXPECT_EQ(run("{w, date}", {{"w", std::string("x")}}, kKo),
            "format: Formatter { argument: \"w\", format_type: \"date\", cause: NotRegistered }");
  for (const char* style : {"은", "/는", "은/", "은/는/이", ""}) {
    EXPECT_EQ(run(std::string("{w, particle, ") + style + "}", {{"w", std::string("책")}}, kKo),
              "format: Formatter { argument: \"w\", format_type: \"particle\", cause: Style }")
        << style;
  }
  EXPECT_EQ(run("{w, particle}", {{"w", std::string("책")}}, kKo),
            "format: Formatter { argument: \"w\", format_type: \"particle\", cause: Style }");
}

// Korean final consonants by arithmetic over U+AC00: every syllable's final
// index decides its particle.
TEST(MessageFormat, EveryHangulSyllableTakesTheParticleOfItsFinal) {
  for (char32_t c = 0xAC00; c <= 0xD7A3; ++c) {
    std::string word;
    word += static_cast<char>(0xE0 | (c >> 12));
    word += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    word += static_cast<char>(0x80 | (c & 0x3F));
    const unsigned final_index = (c - 0xAC00) % 28;
    EXPECT_EQ(korean_particle(word, "은", "는"), final_index == 0 ? "는" : "은");
    EXPECT_EQ(korean_particle(word, "으로", "로"), (final_index == 0 || final_index == 8) ? "로" : "으로");
  }
}

TEST(MessageFormat, ArgumentNamesCoverEveryNodeKind) {
  auto parsed = parse("{a} {b, plural, one {{c}} other {#}} {d, select, x {{e}} other {}} {f, particle, 은/는}");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(argument_names(*parsed), (std::vector<std::string>{"a", "b", "c", "b", "d", "e", "f"}));
}

}  // namespace
}  // namespace tavrin::message_format
