#include "core/app-language/app_language.h"

#include <array>
#include <cstdlib>
#include <mutex>

#include "core/base/ascii.h"
#include "core/base/panic.h"

namespace tavrin::app_language {
namespace {

constexpr std::array<std::string_view, kLanguageCount> kTags = {"en", "ko", "ja", "tr", "zh-Hant"};

// The language manifest: each language's plural rules in order. Only English
// has a rule; every other language takes "other" unless a message gives an
// explicit number.
const std::vector<std::pair<PluralCategory, std::string_view>>& manifest(std::uint8_t index) {
  static const std::vector<std::pair<PluralCategory, std::string_view>> kEnglish = {
      {PluralCategory::one, "n == 1"}};
  static const std::vector<std::pair<PluralCategory, std::string_view>> kNone;
  return index == 0 ? kEnglish : kNone;
}

bool all_ascii_letters(std::string_view text) {
  for (const char c : text) {
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
  }
  return true;
}

std::vector<std::string_view> subtags(std::string_view tag) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t dash = tag.find('-', start);
    parts.push_back(tag.substr(start, dash == std::string_view::npos ? std::string_view::npos : dash - start));
    if (dash == std::string_view::npos) break;
    start = dash + 1;
  }
  return parts;
}

// The first subtag from the second on of exactly `length` ASCII letters; a
// subtag shorter than 2 characters ends the search.
std::optional<std::string_view> find_subtag(const std::vector<std::string_view>& parts, std::size_t length) {
  for (std::size_t i = 1; i < parts.size(); ++i) {
    if (parts[i].size() < 2) return std::nullopt;
    if (parts[i].size() == length && all_ascii_letters(parts[i])) return parts[i];
  }
  return std::nullopt;
}

// "zh_TW.UTF-8@mod" is read as "zh-TW"; "C" and "POSIX" name no language.
std::string tag_of_locale(std::string_view locale) {
  const std::size_t cut = locale.find_first_of(".@");
  std::string tag(locale.substr(0, cut));
  for (char& c : tag) {
    if (c == '_') c = '-';
  }
  return tag;
}

}  // namespace

std::optional<PluralCategory> plural_category_named(std::string_view word) {
  static constexpr std::array<std::string_view, 5> kNames = {"zero", "one", "two", "few", "many"};
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    if (kNames[i] == word) return static_cast<PluralCategory>(i);
  }
  return std::nullopt;
}

std::string_view plural_category_name(PluralCategory category) {
  static constexpr std::array<std::string_view, 5> kNames = {"zero", "one", "two", "few", "many"};
  return kNames[static_cast<std::size_t>(category)];
}

Expected<std::vector<PluralRule>, RuleError> build_rules(
    const std::vector<std::pair<PluralCategory, std::string_view>>& rules_manifest) {
  std::vector<PluralRule> rules;
  for (const auto& [category, text] : rules_manifest) {
    for (const PluralRule& earlier : rules) {
      if (earlier.category == category) {
        return tl::unexpected(RuleError{RuleError::Kind::duplicate_category, category, {}});
      }
    }
    auto parsed = plural::condition::parse(text);
    if (!parsed) return tl::unexpected(RuleError{RuleError::Kind::condition, category, parsed.error()});
    rules.push_back(PluralRule{category, *std::move(parsed)});
  }
  return rules;
}

const Language& Language::get(std::uint8_t index) {
  TAVRIN_CHECK(index < kLanguageCount);
  static std::array<std::once_flag, kLanguageCount> once;
  static std::array<const Language*, kLanguageCount> built{};
  std::call_once(once[index], [index] {
    auto rules = build_rules(manifest(index));
    if (!rules) base::panic("언어 매니페스트의 복수 조건은 복수 규칙으로 읽힌다");
    built[index] = new Language(index, kTags[index], *std::move(rules));  // lives for the process
  });
  return *built[index];
}

std::optional<std::uint8_t> Language::from_tag(std::string_view tag) {
  for (std::size_t i = 0; i < kTags.size(); ++i) {
    if (kTags[i] == tag) return static_cast<std::uint8_t>(i);
  }
  return std::nullopt;
}

std::optional<std::uint8_t> Language::match_tag(std::string_view tag) {
  const std::vector<std::string_view> parts = subtags(tag);
  const std::string_view first = parts.front();
  if (ascii::equals_ignoring_case(first, "en")) return 0;
  if (ascii::equals_ignoring_case(first, "ko")) return 1;
  if (ascii::equals_ignoring_case(first, "ja")) return 2;
  if (ascii::equals_ignoring_case(first, "tr")) return 3;
  if (!ascii::equals_ignoring_case(first, "zh") || parts.size() == 1) return std::nullopt;
  if (const auto script = find_subtag(parts, 4)) {
    return ascii::equals_ignoring_case(*script, "Hant") ? std::optional<std::uint8_t>(4) : std::nullopt;
  }
  if (const auto region = find_subtag(parts, 2)) {
    for (const std::string_view traditional : {"TW", "HK", "MO"}) {
      if (ascii::equals_ignoring_case(*region, traditional)) return 4;
    }
  }
  return std::nullopt;
}

std::optional<PluralCategory> Language::plural_category(double n) const {
  for (const PluralRule& rule : rules_) {
    if (plural::condition::holds(rule.condition, n)) return rule.category;
  }
  return std::nullopt;
}

std::uint8_t language_from_locale(const std::function<std::optional<std::string>(const char*)>& lookup) {
  std::optional<std::string> locale;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    auto value = lookup(name);
    if (value && !value->empty()) {
      locale = std::move(value);
      break;
    }
  }
  const bool plain = !locale || *locale == "C" || *locale == "POSIX" || locale->rfind("C.", 0) == 0;
  if (!plain) {
    if (const auto list = lookup("LANGUAGE")) {
      std::string_view rest(*list);
      while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::string_view entry = rest.substr(0, colon);
        if (!entry.empty()) {
          if (const auto index = Language::match_tag(tag_of_locale(entry))) return *index;
        }
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
      }
    }
    if (const auto index = Language::match_tag(tag_of_locale(*locale))) return *index;
  }
  return kEnglish;
}

std::uint8_t language_from_environment() {
  return language_from_locale([](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  });
}

}  // namespace tavrin::app_language
