#pragma once

// The five application languages, their tags, the lenient matching of a tag
// from the operating system or a stored setting, and each language's plural
// rules, read from a small manifest compiled into the core.
//
// Pure and thread-safe: a language's rules are parsed once per process, on
// first use, and are then shared read-only.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app-language/plural_condition.h"

namespace tavrin::app_language {

// The languages by index: 0 "en", 1 "ko", 2 "ja", 3 "tr", 4 "zh-Hant".
inline constexpr std::uint8_t kLanguageCount = 5;
inline constexpr std::uint8_t kEnglish = 0;
inline constexpr std::uint8_t kKorean = 1;

enum class PluralCategory : std::uint8_t { zero = 0, one = 1, two = 2, few = 3, many = 4 };

// "zero", "one", "two", "few", "many"; none for any other word ("other" is
// not a category).
[[nodiscard]] std::optional<PluralCategory> plural_category_named(std::string_view word);
[[nodiscard]] std::string_view plural_category_name(PluralCategory category);

struct PluralRule {
  PluralCategory category = PluralCategory::one;
  plural::Condition condition;
};

class Language {
 public:
  // The language record of `index` (below `kLanguageCount`), built on first use.
  [[nodiscard]] static const Language& get(std::uint8_t index);
  // Exact, case-sensitive match against the five tags.
  [[nodiscard]] static std::optional<std::uint8_t> from_tag(std::string_view tag);
  // The lenient match for tags from the OS or a setting: the first subtag
  // decides, except for "zh", which needs the Hant script or a region of
  // Taiwan, Hong Kong or Macao.
  [[nodiscard]] static std::optional<std::uint8_t> match_tag(std::string_view tag);

  [[nodiscard]] std::uint8_t index() const { return index_; }
  [[nodiscard]] std::string_view tag() const { return tag_; }
  [[nodiscard]] const std::vector<PluralRule>& plural_rules() const { return rules_; }

  // The first rule whose condition holds for `n`, or none ("other").
  [[nodiscard]] std::optional<PluralCategory> plural_category(double n) const;

 private:
  Language(std::uint8_t index, std::string_view tag, std::vector<PluralRule> rules)
      : index_(index), tag_(tag), rules_(std::move(rules)) {}

  std::uint8_t index_;
  std::string_view tag_;
  std::vector<PluralRule> rules_;
};

// Why a manifest's rules could not be built.
struct RuleError {
  enum class Kind : std::uint8_t { duplicate_category, condition };
  Kind kind = Kind::condition;
  PluralCategory category = PluralCategory::zero;
  plural::ConditionError condition;  // for `condition`
  friend bool operator==(const RuleError&, const RuleError&) = default;
};

// Parses a manifest's (category, condition text) list in order.
[[nodiscard]] Expected<std::vector<PluralRule>, RuleError> build_rules(
    const std::vector<std::pair<PluralCategory, std::string_view>>& manifest);

// The language of a desktop session on Linux, from the user's locale: the
// entries of LANGUAGE (a colon-separated list, consulted unless the locale is
// "C" or "POSIX", as gettext does), then the locale itself, the first of
// LC_ALL, LC_MESSAGES and LANG that is set and not empty. A POSIX locale name
// ("zh_TW.UTF-8@x") is read as the tag "zh-TW". The first entry that matches
// gives the language; none gives English. `lookup` reads an environment
// variable (none when unset).
[[nodiscard]] std::uint8_t language_from_locale(
    const std::function<std::optional<std::string>(const char*)>& lookup);

// The same over the process environment.
[[nodiscard]] std::uint8_t language_from_environment();

}  // namespace tavrin::app_language
