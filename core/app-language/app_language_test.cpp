#include "core/app-language/app_language.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace tavrin::app_language {
namespace {

TEST(LanguageTags, LenientMatchFollowsScriptThenRegion) {
  struct Case {
    const char* tag;
    std::optional<std::uint8_t> index;
  };
  const Case cases[] = {
      {"en", 0},           {"EN-us", 0},        {"en-GB", 0},        {"ko-KR", 1},        {"ja", 2},
      {"tr-TR", 3},        {"zh-TW", 4},        {"zh-Hant-TW", 4},   {"zh-Hant-CN", 4},   {"ZH-hant", 4},
      {"zh-HK", 4},        {"zh-MO", 4},        {"zh", std::nullopt}, {"zh-CN", std::nullopt},
      {"zh-Hans-TW", std::nullopt}, {"zh-Hans-HK", std::nullopt}, {"zh-x-TW", std::nullopt},
      {"fr-FR", std::nullopt}, {"", std::nullopt}, {"eng", std::nullopt}, {"zh-123-TW", 4},
  };
  for (const Case& c : cases) EXPECT_EQ(Language::match_tag(c.tag), c.index) << c.tag;
}

TEST(LanguageTags, ExactTagIsCaseSensitive) {
  EXPECT_EQ(Language::from_tag("en"), 0);
  EXPECT_EQ(Language::from_tag("zh-Hant"), 4);
  EXPECT_EQ(Language::from_tag("EN"), std::nullopt);
  EXPECT_EQ(Language::from_tag("zh-TW"), std::nullopt);
  for (std::uint8_t i = 0; i < kLanguageCount; ++i) EXPECT_EQ(Language::get(i).index(), i);
  EXPECT_EQ(Language::get(4).tag(), "zh-Hant");
}

TEST(LanguageRules, OnlyEnglishHasTheOneCategory) {
  const Language& english = Language::get(0);
  EXPECT_EQ(english.plural_category(1), PluralCategory::one);
  EXPECT_EQ(english.plural_category(0), std::nullopt);
  EXPECT_EQ(english.plural_category(2), std::nullopt);
  for (std::uint8_t i = 1; i < kLanguageCount; ++i) {
    EXPECT_TRUE(Language::get(i).plural_rules().empty());
    EXPECT_EQ(Language::get(i).plural_category(1), std::nullopt);
  }
}

TEST(LanguageRules, ManifestFaultsAreRuleErrors) {
  auto twice = build_rules({{PluralCategory::one, "n == 1"}, {PluralCategory::one, "n == 2"}});
  ASSERT_FALSE(twice);
  EXPECT_EQ(twice.error().kind, RuleError::Kind::duplicate_category);
  auto bad = build_rules({{PluralCategory::few, "n =="}});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind, RuleError::Kind::condition);
  EXPECT_EQ(bad.error().category, PluralCategory::few);
}

// The locale of a Linux session, read as gettext reads it.
TEST(LanguageFromLocale, LanguageListThenLocaleThenEnglish) {
  struct Case {
    std::map<std::string, std::string> env;
    std::uint8_t index;
  };
  const Case cases[] = {
      {{}, 0},
      {{{"LANG", "ko_KR.UTF-8"}}, 1},
      {{{"LANG", "en_US.UTF-8"}, {"LC_MESSAGES", "ja_JP.UTF-8"}}, 2},
      {{{"LC_ALL", "tr_TR.UTF-8"}, {"LC_MESSAGES", "ja_JP.UTF-8"}, {"LANG", "ko_KR"}}, 3},
      {{{"LC_ALL", ""}, {"LANG", "zh_TW.Big5"}}, 4},
      {{{"LANG", "zh_CN.UTF-8"}}, 0},
      {{{"LANG", "zh_HK.UTF-8@stroke"}}, 4},
      {{{"LANGUAGE", "fr:zh_CN:ja"}, {"LANG", "ko_KR.UTF-8"}}, 2},
      {{{"LANGUAGE", "fr:de"}, {"LANG", "ko_KR.UTF-8"}}, 1},
      // gettext ignores LANGUAGE under the C locale.
      {{{"LANGUAGE", "ja"}, {"LANG", "C"}}, 0},
      {{{"LANGUAGE", "ja"}, {"LC_ALL", "C.UTF-8"}}, 0},
      {{{"LANGUAGE", "ja"}}, 0},
      {{{"LANG", "POSIX"}}, 0},
  };
  for (const Case& c : cases) {
    const auto lookup = [&](const char* name) -> std::optional<std::string> {
      const auto found = c.env.find(name);
      if (found == c.env.end()) return std::nullopt;
      return found->second;
    };
    std::string shown;
    for (const auto& [k, v] : c.env) shown += k + "=" + v + " ";
    EXPECT_EQ(language_from_locale(lookup), c.index) << shown;
  }
}

}  // namespace
}  // namespace tavrin::app_language
