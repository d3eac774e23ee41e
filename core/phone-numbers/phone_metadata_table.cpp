#include "core/phone-numbers/phone_metadata_table.h"

#include <re2/re2.h>

#include <algorithm>
#include <cmath>
#include <ostream>

#include "core/base/json_text.h"
#include "core/phone-numbers/as_you_type_formatter.h"

// The embedded document, made from phone_metadata.json at build time.
extern "C" unsigned char phone_metadata_json[];
extern "C" unsigned int phone_metadata_json_len;

namespace tavrin::phone_numbers {
namespace {

using json::JsonObject;
using json::JsonValue;

Expected<std::shared_ptr<const re2::RE2>, CountryRowError> compile(const std::string& pattern) {
  re2::RE2::Options options;
  options.set_log_errors(false);
  auto compiled = std::make_shared<const re2::RE2>(pattern, options);
  if (!compiled->ok()) {
    return tl::unexpected(CountryRowError{CountryRowError::DoesNotCompile{pattern, compiled->error()}});
  }
  return compiled;
}

Expected<std::shared_ptr<const re2::RE2>, CountryRowError> compile_anchored(std::string_view pattern) {
  return compile("^(?:" + std::string(pattern) + ")");
}

CountryRowError incomplete() { return CountryRowError{CountryRowError::Incomplete{}}; }

// A member that must be present and null or a text.
Expected<std::optional<std::string>, CountryRowError> nullable_text(const JsonObject& row, std::string_view key) {
  const JsonValue* value = row.get(key);
  if (value == nullptr) return tl::unexpected(incomplete());
  if (value->is_null()) return std::optional<std::string>();
  if (!value->is_string()) return tl::unexpected(incomplete());
  return std::optional<std::string>(std::string(*value->as_str()));
}

bool is_punctuation(char32_t c) {
  switch (c) {
    case U' ': case U'(': case U')': case U'-': case U'.': case U'/': case U'[': case U']': case U'x': case U'~':
    case 0x00A0: case 0x00AD: case 0x200B: case 0x2053: case 0x2060: case 0x2212: case 0x223C: case 0x3000:
    case 0x30FC: case 0xFF08: case 0xFF09: case 0xFF0D: case 0xFF0E: case 0xFF0F: case 0xFF3B: case 0xFF3D:
    case 0xFF5E:
      return true;
    default:
      return c >= 0x2010 && c <= 0x2015;
  }
}

// One UTF-8 character at `at`: its code point and length; 0 length when
// the bytes are not UTF-8 (the JSON reader already refused those).
std::pair<char32_t, std::size_t> next_char(std::string_view text, std::size_t at) {
  const auto b = static_cast<unsigned char>(text[at]);
  std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
  if (at + n > text.size()) return {0, 0};
  char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
  for (std::size_t i = 1; i < n; ++i) c = (c << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
  return {c, n};
}

// The template's parts, or none when it is not punctuation and group
// references beginning with "\1".
std::optional<std::vector<FormatPart>> split_format(std::string_view format) {
  std::vector<FormatPart> parts;
  bool has_group = false;
  for (std::size_t at = 0; at < format.size();) {
    if (format[at] == '\\') {
      if (at + 1 >= format.size() || format[at + 1] < '0' || format[at + 1] > '9') return std::nullopt;
      const int group = format[at + 1] - '0';
      if (!has_group && group != 1) return std::nullopt;
      has_group = true;
      parts.push_back(FormatPart{"", group});
      at += 2;
      continue;
    }
    const auto [c, n] = next_char(format, at);
    if (n == 0 || !is_punctuation(c)) return std::nullopt;
    parts.push_back(FormatPart{std::string(format.substr(at, n)), 0});
    at += n;
  }
  if (!has_group) return std::nullopt;
  return parts;
}

bool is_first_group_only(std::string_view rule) {
  if (!rule.empty() && rule.front() == '(') rule.remove_prefix(1);
  if (!rule.empty() && rule.back() == ')') rule.remove_suffix(1);
  return rule == "\\1";
}

Expected<std::vector<FormatRule>, CountryRowError> read_formats(const JsonValue* list) {
  if (list == nullptr || !list->is_array()) return tl::unexpected(incomplete());
  std::vector<FormatRule> rules;
  for (const JsonValue& element : *list->as_array()) {
    const JsonObject* row = element.as_object();
    if (row == nullptr) return tl::unexpected(incomplete());
    const JsonValue* pattern = row->get("pattern");
    const JsonValue* format = row->get("format");
    const JsonValue* leading = row->get("leading_digits");
    const JsonValue* optional = row->get("national_prefix_optional_when_formatting");
    const JsonValue* carrier = row->get("has_carrier_code_formatting_rule");
    if (pattern == nullptr || !pattern->is_string() || format == nullptr || !format->is_string() ||
        leading == nullptr || !leading->is_array() || optional == nullptr || !optional->is_bool() ||
        carrier == nullptr || !carrier->is_bool()) {
      return tl::unexpected(incomplete());
    }
    auto prefix_rule = nullable_text(*row, "national_prefix_formatting_rule");
    if (!prefix_rule) return tl::unexpected(prefix_rule.error());

    FormatRule rule;
    rule.pattern = std::string(*pattern->as_str());
    const std::string format_text(*format->as_str());
    auto parts = split_format(format_text);
    if (!parts) continue;
    rule.format = std::move(*parts);

    auto search = compile(rule.pattern);
    if (!search) return tl::unexpected(search.error());
    if (re2::RE2::FullMatch("", **search)) {
      return tl::unexpected(CountryRowError{CountryRowError::MatchesEmpty{rule.pattern}});
    }
    const int groups = (*search)->NumberOfCapturingGroups();
    for (const FormatPart& part : rule.format) {
      if (part.literal.empty() && (part.group == 0 || part.group > groups)) {
        return tl::unexpected(CountryRowError{CountryRowError::MissingGroup{format_text}});
      }
    }
    rule.search = std::move(*search);
    for (const JsonValue& entry : *leading->as_array()) {
      if (!entry.is_string()) return tl::unexpected(incomplete());
      auto compiled = compile_anchored(*entry.as_str());
      if (!compiled) return tl::unexpected(compiled.error());
      rule.leading_digits.push_back(std::move(*compiled));
    }
    const bool has_carrier = *carrier->as_bool();
    if (*prefix_rule) {
      rule.space_after_national_prefix = (*prefix_rule)->find_first_of(" -") != std::string::npos;
    }
    if (*optional->as_bool()) {
      rule.national_prefix_use = NationalPrefixUse::either;
    } else if (!*prefix_rule || is_first_group_only(**prefix_rule)) {
      rule.national_prefix_use = has_carrier ? NationalPrefixUse::either : NationalPrefixUse::not_after_prefix;
    } else {
      rule.national_prefix_use = NationalPrefixUse::needs_prefix;
    }
    auto whole = compile("^(?:" + rule.pattern + ")$");
    if (!whole) return tl::unexpected(whole.error());
    rule.whole = std::move(*whole);
    rules.push_back(std::move(rule));
  }
  return rules;
}

Expected<std::shared_ptr<const re2::RE2>, CountryRowError> international_prefix(const std::optional<std::string>& prefix) {
  return compile_anchored("\\+|" + prefix.value_or(""));
}

Expected<CountryMetadata, CountryRowError> read_country(const JsonValue& element) {
  const JsonObject* row = element.as_object();
  if (row == nullptr) return tl::unexpected(incomplete());
  const JsonValue* code = row->get("country_code");
  const auto number = code != nullptr ? code->as_number() : std::nullopt;
  if (!number || std::trunc(*number) != *number || *number < 1 || *number > 999) return tl::unexpected(incomplete());
  auto prefix = nullable_text(*row, "international_prefix");
  if (!prefix) return tl::unexpected(prefix.error());
  auto parsing = nullable_text(*row, "national_prefix_for_parsing");
  if (!parsing) return tl::unexpected(parsing.error());
  CountryMetadata country;
  country.country_code = static_cast<std::uint16_t>(*number);
  auto compiled_prefix = international_prefix(*prefix);
  if (!compiled_prefix) return tl::unexpected(compiled_prefix.error());
  country.international_prefix = std::move(*compiled_prefix);
  if (*parsing) {
    auto compiled = compile_anchored(**parsing);
    if (!compiled) return tl::unexpected(compiled.error());
    country.national_prefix_for_parsing = std::move(*compiled);
  }
  auto national = read_formats(row->get("formats"));
  if (!national) return tl::unexpected(national.error());
  country.national_rules = std::move(*national);
  auto international = read_formats(row->get("intl_formats"));
  if (!international) return tl::unexpected(international.error());
  country.international_rules = std::move(*international);
  return country;
}

std::optional<RegionRow> read_region(const JsonValue& element) {
  const JsonObject* row = element.as_object();
  if (row == nullptr) return std::nullopt;
  const JsonValue* region = row->get("region");
  const JsonValue* dial = row->get("dial_code");
  const JsonValue* placeholder = row->get("placeholder");
  if (region == nullptr || dial == nullptr || placeholder == nullptr) return std::nullopt;
  const auto code = region->as_str() ? RegionCode::parse(*region->as_str()) : std::nullopt;
  const auto dial_text = dial->as_str();
  const auto mask = placeholder->as_str();
  if (!code || !dial_text || !mask) return std::nullopt;
  if (dial_text->size() < 2 || dial_text->size() > 4 || dial_text->front() != '+') return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : dial_text->substr(1)) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
  }
  if (value < 1 || value > 999) return std::nullopt;
  if (mask->find_first_not_of("0-") != std::string_view::npos) return std::nullopt;
  return RegionRow{*code, std::string(*dial_text), std::string(*mask), static_cast<std::uint16_t>(value)};
}

PhoneTableError table_error(PhoneTableError::Kind kind, std::size_t row = 0) {
  PhoneTableError error;
  error.kind = kind;
  error.row = row;
  return error;
}

}  // namespace

std::optional<RegionCode> RegionCode::parse(std::string_view text) {
  if (text.size() != 2) return std::nullopt;
  for (const char c : text) {
    if (c < 'A' || c > 'Z') return std::nullopt;
  }
  return RegionCode(text[0], text[1]);
}

std::ostream& operator<<(std::ostream& out, const RegionCode& code) { return out << code.text(); }

std::string CountryRowError::text() const {
  struct Visitor {
    std::string operator()(const Incomplete&) const { return "row is incomplete"; }
    std::string operator()(const DoesNotCompile& e) const {
      return "pattern " + e.pattern + " does not compile: " + e.message;
    }
    std::string operator()(const MatchesEmpty& e) const {
      return "format pattern " + e.pattern + " matches the empty string";
    }
    std::string operator()(const MissingGroup& e) const { return "format " + e.format + " refers to a missing group"; }
  };
  return std::visit(Visitor{}, value);
}

std::string PhoneTableError::text() const {
  const std::string n = std::to_string(row);
  switch (kind) {
    case Kind::NotJson: return "phone table is not JSON: " + detail;
    case Kind::NoRegions: return "phone table has no regions section";
    case Kind::Row: return "phone table row " + n + " is incomplete";
    case Kind::Unordered: return "phone table row " + n + " is not after the row before it";
    case Kind::NoFallback: return "phone table has no row for US";
    case Kind::NoCountries: return "phone table has no countries section";
    case Kind::Country: return "phone table country row " + n + ": " + (country ? country->text() : "");
    case Kind::CountryUnordered: return "phone table country row " + n + " is not after the row before it";
    case Kind::EmptyMetadata: return "empty phone metadata: " + (country ? country->text() : "");
    case Kind::RegionWithoutCountry: return "phone table row " + n + " has no country row";
  }
  return "phone table error";
}

std::ostream& operator<<(std::ostream& out, const PhoneTableError& error) { return out << error.text(); }

Expected<PhoneMetadataTable, PhoneTableError> PhoneMetadataTable::load(std::string_view document) {
  auto parsed = json::parse(document);
  if (!parsed) {
    PhoneTableError error = table_error(PhoneTableError::Kind::NotJson);
    error.detail = parsed.error().message;
    return tl::unexpected(std::move(error));
  }
  const JsonValue* regions = parsed->get("regions");
  if (regions == nullptr || !regions->is_array()) return tl::unexpected(table_error(PhoneTableError::Kind::NoRegions));
  PhoneMetadataTable table;
  for (std::size_t i = 0; i < regions->as_array()->size(); ++i) {
    auto row = read_region((*regions->as_array())[i]);
    if (!row) return tl::unexpected(table_error(PhoneTableError::Kind::Row, i));
    if (!table.regions_.empty() && !(table.regions_.back().region < row->region)) {
      return tl::unexpected(table_error(PhoneTableError::Kind::Unordered, i));
    }
    table.regions_.push_back(std::move(*row));
  }
  const RegionRow* us = table.find_region(*RegionCode::parse("US"));
  if (us == nullptr) return tl::unexpected(table_error(PhoneTableError::Kind::NoFallback));
  table.fallback_ = *us;

  const JsonValue* countries = parsed->get("countries");
  if (countries == nullptr || !countries->is_array()) {
    return tl::unexpected(table_error(PhoneTableError::Kind::NoCountries));
  }
  for (std::size_t j = 0; j < countries->as_array()->size(); ++j) {
    auto country = read_country((*countries->as_array())[j]);
    if (!country) {
      PhoneTableError error = table_error(PhoneTableError::Kind::Country, j);
      error.country = std::move(country.error());
      return tl::unexpected(std::move(error));
    }
    if (!table.countries_.empty() && !(table.countries_.back().country_code < country->country_code)) {
      return tl::unexpected(table_error(PhoneTableError::Kind::CountryUnordered, j));
    }
    table.countries_.push_back(std::move(*country));
  }
  auto empty_prefix = international_prefix(std::string("NA"));
  if (!empty_prefix) {
    PhoneTableError error = table_error(PhoneTableError::Kind::EmptyMetadata);
    error.country = std::move(empty_prefix.error());
    return tl::unexpected(std::move(error));
  }
  table.empty_.international_prefix = std::move(*empty_prefix);
  for (std::size_t i = 0; i < table.regions_.size(); ++i) {
    if (table.find_country(table.regions_[i].country_code) == nullptr) {
      return tl::unexpected(table_error(PhoneTableError::Kind::RegionWithoutCountry, i));
    }
  }
  return table;
}

std::string_view PhoneMetadataTable::built_in_document() {
  return {reinterpret_cast<const char*>(phone_metadata_json), phone_metadata_json_len};
}

Expected<PhoneMetadataTable, PhoneTableError> PhoneMetadataTable::load_built_in() {
  return load(built_in_document());
}

const RegionRow* PhoneMetadataTable::find_region(RegionCode region) const {
  const auto it = std::lower_bound(regions_.begin(), regions_.end(), region,
                                   [](const RegionRow& row, RegionCode code) { return row.region < code; });
  return it != regions_.end() && it->region == region ? &*it : nullptr;
}

const CountryMetadata* PhoneMetadataTable::find_country(std::uint32_t code) const {
  const auto it = std::lower_bound(countries_.begin(), countries_.end(), code,
                                   [](const CountryMetadata& row, std::uint32_t c) {
                                     return row.country_code.value_or(0) < c;
                                   });
  return it != countries_.end() && it->country_code == code ? &*it : nullptr;
}

std::vector<PhoneRegionOffer> PhoneMetadataTable::offers(
    const std::vector<std::pair<std::string, std::string>>& names) const {
  std::vector<PhoneRegionOffer> out;
  for (const auto& [code_text, name] : names) {
    const auto code = RegionCode::parse(code_text);
    if (!code || name.empty() || name == code_text) continue;
    const RegionRow* row = find_region(*code);
    if (row == nullptr) continue;
    const bool seen = std::any_of(out.begin(), out.end(), [&](const PhoneRegionOffer& o) { return o.region == *code; });
    if (seen) continue;
    out.push_back(PhoneRegionOffer{name, row->dial_code, row->placeholder, *code});
  }
  return out;
}

const RegionRow& PhoneMetadataTable::region_row(const std::vector<PhoneRegionOffer>& offers,
                                                std::optional<std::string_view> code) const {
  if (code) {
    std::string upper(*code);
    for (char& c : upper) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    if (const auto region = RegionCode::parse(upper)) {
      const bool offered =
          std::any_of(offers.begin(), offers.end(), [&](const PhoneRegionOffer& o) { return o.region == *region; });
      const RegionRow* row = offered ? find_region(*region) : nullptr;
      if (row != nullptr) return *row;
    }
  }
  return *fallback_;
}

std::vector<std::size_t> PhoneMetadataTable::group_boundaries(RegionCode region, std::string_view digits) const {
  const RegionRow* row = find_region(region);
  const std::optional<std::uint32_t> code =
      row != nullptr ? std::optional<std::uint32_t>(row->country_code) : std::nullopt;
  const std::string formatted = AsYouTypeFormatter::format(*this, code, digits);
  std::vector<std::size_t> boundaries;
  std::size_t count = 0;
  bool in_gap = false;
  for (const char c : formatted) {
    if (c >= '0' && c <= '9') {
      if (in_gap) boundaries.push_back(count);
      in_gap = false;
      ++count;
    } else if (count > 0) {
      in_gap = true;
    }
  }
  return boundaries;
}

std::optional<std::string> parse_phone_digits(std::string_view text) {
  std::string_view rest = text;
  if (!rest.empty() && rest.front() == '+') rest.remove_prefix(1);
  if (rest.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  return std::string(text);
}

}  // namespace tavrin::phone_numbers
