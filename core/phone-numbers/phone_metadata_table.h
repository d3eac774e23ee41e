#pragma once

// `PhoneMetadataTable`: the phone-number metadata of every region and country
// calling code, read once from the embedded JSON document with every pattern
// compiled (RE2: leftmost-first alternation, anchored where said). It answers
// a region's row (dial code and input mask), the regions that can be offered
// with their display names, and, through the as-you-type formatter, where a
// typed number breaks into groups.
//
// Immutable after the load: any number of threads may share one table.

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/base/expected.h"

namespace re2 {
class RE2;
}

namespace tavrin::phone_numbers {

class RegionCode {
 public:
  // Exactly two bytes "A"-"Z"; no case folding.
  [[nodiscard]] static std::optional<RegionCode> parse(std::string_view text);
  [[nodiscard]] std::string text() const { return std::string{first_, second_}; }
  friend auto operator<=>(const RegionCode&, const RegionCode&) = default;

 private:
  RegionCode(char a, char b) : first_(a), second_(b) {}
  char first_;
  char second_;
};
std::ostream& operator<<(std::ostream& out, const RegionCode& code);

struct RegionRow {
  RegionCode region;
  std::string dial_code;    // "+82"
  std::string placeholder;  // "00-000-0000"
  std::uint16_t country_code = 0;
};

struct FormatPart {
  // A literal character (UTF-8), or a group reference when `group` > 0.
  std::string literal;
  int group = 0;
};

enum class NationalPrefixUse : std::uint8_t { either = 0, not_after_prefix = 1, needs_prefix = 2 };

struct FormatRule {
  std::string pattern;
  std::vector<FormatPart> format;
  std::vector<std::shared_ptr<const re2::RE2>> leading_digits;  // anchored at the start
  std::shared_ptr<const re2::RE2> search;                        // the pattern unchanged
  std::shared_ptr<const re2::RE2> whole;                         // "^(?:" pattern ")$"
  bool space_after_national_prefix = false;
  NationalPrefixUse national_prefix_use = NationalPrefixUse::either;
};

struct CountryMetadata {
  std::vector<FormatRule> national_rules;
  std::vector<FormatRule> international_rules;
  std::shared_ptr<const re2::RE2> international_prefix;  // "^(?:\+|" prefix ")"
  std::shared_ptr<const re2::RE2> national_prefix_for_parsing;  // anchored; may be null
  std::optional<std::uint16_t> country_code;
};

struct PhoneRegionOffer {
  std::string display_name;
  std::string dial_code;
  std::string placeholder;
  RegionCode region;
};

// The failure of one country row.
struct CountryRowError {
  struct Incomplete {};
  struct DoesNotCompile {
    std::string pattern;
    std::string message;
  };
  struct MatchesEmpty {
    std::string pattern;
  };
  struct MissingGroup {
    std::string format;
  };
  std::variant<Incomplete, DoesNotCompile, MatchesEmpty, MissingGroup> value;
  [[nodiscard]] std::string text() const;
};

struct PhoneTableError {
  enum class Kind : std::uint8_t {
    NotJson,
    NoRegions,
    Row,
    Unordered,
    NoFallback,
    NoCountries,
    Country,
    CountryUnordered,
    EmptyMetadata,
    RegionWithoutCountry,
  };
  Kind kind = Kind::NotJson;
  std::size_t row = 0;
  std::string detail;  // the JSON reader's text
  std::optional<CountryRowError> country;
  [[nodiscard]] std::string text() const;
};
std::ostream& operator<<(std::ostream& out, const PhoneTableError& error);

class PhoneMetadataTable {
 public:
  [[nodiscard]] static Expected<PhoneMetadataTable, PhoneTableError> load(std::string_view document);
  // The embedded document.
  [[nodiscard]] static Expected<PhoneMetadataTable, PhoneTableError> load_built_in();
  [[nodiscard]] static std::string_view built_in_document();

  [[nodiscard]] std::vector<PhoneRegionOffer> offers(
      const std::vector<std::pair<std::string, std::string>>& names) const;
  // The offered region's row for the code (upper-cased), else the US row.
  [[nodiscard]] const RegionRow& region_row(const std::vector<PhoneRegionOffer>& offers,
                                            std::optional<std::string_view> code) const;
  // Digit counts before each break of the typed number's grouping.
  [[nodiscard]] std::vector<std::size_t> group_boundaries(RegionCode region, std::string_view digits) const;

  [[nodiscard]] const std::vector<RegionRow>& regions() const { return regions_; }
  [[nodiscard]] const std::vector<CountryMetadata>& countries() const { return countries_; }
  [[nodiscard]] const CountryMetadata& empty_metadata() const { return empty_; }
  [[nodiscard]] const RegionRow* find_region(RegionCode region) const;
  [[nodiscard]] const CountryMetadata* find_country(std::uint32_t code) const;

 private:
  PhoneMetadataTable() = default;
  std::vector<RegionRow> regions_;
  std::optional<RegionRow> fallback_;
  std::vector<CountryMetadata> countries_;
  CountryMetadata empty_;
};

// The text when it is an optional leading "+" and ASCII digits only.
[[nodiscard]] std::optional<std::string> parse_phone_digits(std::string_view text);

}  // namespace tavrin::phone_numbers
