#include "core/phone-numbers/as_you_type_formatter.h"

#include <re2/re2.h>

namespace tavrin::phone_numbers {
namespace {

constexpr std::size_t kMinLength = 3;
constexpr char32_t kPlaceholder = 0x2008;
constexpr std::string_view kTemplateNumber = "999999999999999";

std::u32string to_u32(std::string_view text) {
  std::u32string out;
  for (std::size_t at = 0; at < text.size();) {
    const auto b = static_cast<unsigned char>(text[at]);
    std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    n = std::min(n, text.size() - at);
    char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    for (std::size_t i = 1; i < n; ++i) c = (c << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
    out.push_back(c);
    at += n;
  }
  return out;
}

std::string to_utf8(std::u32string_view text) {
  std::string out;
  for (const char32_t c : text) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// The length of the anchored pattern's match at the start of the text.
std::optional<std::size_t> match_at_start(const re2::RE2& pattern, std::string_view text) {
  re2::StringPiece whole;
  if (!pattern.Match(re2::StringPiece(text.data(), text.size()), 0, text.size(), re2::RE2::ANCHOR_START, &whole, 1)) {
    return std::nullopt;
  }
  return whole.size();
}

// Digits, "+", "*" and "#" only.
std::string diallable(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if ((c >= '0' && c <= '9') || c == '+' || c == '*' || c == '#') out.push_back(c);
  }
  return out;
}

}  // namespace

std::string apply_rule(const FormatRule& rule, std::string_view text) {
  const re2::RE2& pattern = *rule.search;
  const int groups = pattern.NumberOfCapturingGroups();
  std::vector<re2::StringPiece> match(static_cast<std::size_t>(groups) + 1);
  const re2::StringPiece input(text.data(), text.size());
  std::string out;
  std::size_t at = 0;
  while (at <= text.size() &&
         pattern.Match(input, at, text.size(), re2::RE2::UNANCHORED, match.data(), groups + 1)) {
    const std::size_t start = static_cast<std::size_t>(match[0].data() - text.data());
    out.append(text.substr(at, start - at));
    for (const FormatPart& part : rule.format) {
      if (part.group == 0) {
        out += part.literal;
      } else if (match[static_cast<std::size_t>(part.group)].data() != nullptr) {
        out.append(match[static_cast<std::size_t>(part.group)].data(), match[static_cast<std::size_t>(part.group)].size());
      }
    }
    // Patterns never match the empty text (the table refuses them).
    at = start + std::max<std::size_t>(match[0].size(), 1);
    if (match[0].empty()) {
      if (start < text.size()) out.push_back(text[start]);
    }
  }
  if (at < text.size()) out.append(text.substr(at));
  return out;
}

std::string AsYouTypeFormatter::format(const PhoneMetadataTable& table, std::optional<std::uint32_t> default_code,
                                       std::string_view text) {
  AsYouTypeFormatter formatter(table, default_code);
  for (const char c : text) formatter.input_digit(c);
  return formatter.current_output_;
}

AsYouTypeFormatter::AsYouTypeFormatter(const PhoneMetadataTable& table, std::optional<std::uint32_t> default_code)
    : table_(table), metadata_(&table.empty_metadata()) {
  if (default_code) {
    if (const CountryMetadata* country = table.find_country(*default_code)) metadata_ = country;
  }
}

const std::string& AsYouTypeFormatter::input_digit(char c) {
  current_output_ = choose_output(c);
  return current_output_;
}

std::string AsYouTypeFormatter::choose_output(char c) {
  entered_.push_back(c);
  if (c != '+') national_number_.push_back(c);

  if (unable_to_format_) {
    if (!extract_dialling_prefix()) {
      if (!extracted_national_prefix_.empty()) {
        national_number_ = extracted_national_prefix_ + national_number_;
        const auto at = prefix_.rfind(extracted_national_prefix_);
        if (at != std::string::npos) {
          prefix_.resize(at);
        } else if (!prefix_.empty()) {
          prefix_.pop_back();
        }
      }
      if (remove_national_prefix() == extracted_national_prefix_) return entered_;
      prefix_.push_back(' ');
      return restart_with_prefix();
    }
    if (!extract_country_code()) return entered_;
    return restart_with_prefix();
  }

  const std::size_t n = entered_.size();
  if (n < kMinLength) return entered_;
  if (n == kMinLength) {
    if (!extract_dialling_prefix()) {
      extracted_national_prefix_ = remove_national_prefix();
      return choose_format();
    }
    expecting_country_code_ = true;
  }
  if (expecting_country_code_) {
    if (extract_country_code()) expecting_country_code_ = false;
    return prefix_ + national_number_;
  }
  if (possible_formats_.empty()) return choose_format();
  const std::string placed = place_digit(c);
  std::string whole = format_whole();
  if (!whole.empty()) return whole;
  narrow(national_number_);
  if (new_template()) return replay_national_number();
  if (unable_to_format_) return entered_;
  return add_national_number(placed);
}

bool AsYouTypeFormatter::extract_dialling_prefix() {
  const auto length = match_at_start(*metadata_->international_prefix, entered_);
  if (!length) return false;
  complete_number_ = true;
  national_number_ = entered_.substr(*length);
  prefix_ = entered_.substr(0, *length);
  if (entered_.front() != '+') prefix_.push_back(' ');
  return true;
}

bool AsYouTypeFormatter::extract_country_code() {
  if (national_number_.empty() || national_number_.front() == '0') return false;
  std::uint32_t value = 0;
  for (std::size_t k = 1; k <= 3 && k <= national_number_.size(); ++k) {
    const char c = national_number_[k - 1];
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    const CountryMetadata* country = table_.find_country(value);
    if (country == nullptr) continue;
    national_number_.erase(0, k);
    metadata_ = country;
    prefix_ += std::to_string(value);
    prefix_.push_back(' ');
    extracted_national_prefix_.clear();
    return true;
  }
  return false;
}

std::string AsYouTypeFormatter::remove_national_prefix() {
  std::size_t taken = 0;
  if (metadata_->country_code == 1 && national_number_.size() >= 2 && national_number_[0] == '1' &&
      national_number_[1] != '0' && national_number_[1] != '1') {
    prefix_ += "1 ";
    complete_number_ = true;
    taken = 1;
  } else if (metadata_->national_prefix_for_parsing) {
    const auto length = match_at_start(*metadata_->national_prefix_for_parsing, national_number_);
    if (length && *length > 0) {
      complete_number_ = true;
      prefix_ += national_number_.substr(0, *length);
      taken = *length;
    }
  }
  std::string prefix = national_number_.substr(0, taken);
  national_number_.erase(0, taken);
  return prefix;
}

std::string AsYouTypeFormatter::restart_with_prefix() {
  unable_to_format_ = false;
  expecting_country_code_ = false;
  possible_formats_.clear();
  template_.clear();
  current_pattern_ = nullptr;
  last_match_position_ = 0;
  return choose_format();
}

std::string AsYouTypeFormatter::choose_format() {
  if (national_number_.size() < kMinLength) return add_national_number(national_number_);
  const bool international =
      complete_number_ && extracted_national_prefix_.empty() && !metadata_->international_rules.empty();
  const auto& rules = international ? metadata_->international_rules : metadata_->national_rules;
  for (const FormatRule& rule : rules) {
    if (!extracted_national_prefix_.empty() && rule.national_prefix_use == NationalPrefixUse::not_after_prefix) continue;
    if (extracted_national_prefix_.empty() && rule.national_prefix_use == NationalPrefixUse::needs_prefix &&
        !complete_number_) {
      continue;
    }
    possible_formats_.push_back(&rule);
  }
  narrow(national_number_);
  std::string whole = format_whole();
  if (!whole.empty()) return whole;
  if (new_template()) return replay_national_number();
  return entered_;
}

void AsYouTypeFormatter::narrow(std::string_view digits) {
  const auto n = static_cast<std::ptrdiff_t>(digits.size());
  std::vector<const FormatRule*> kept;
  for (const FormatRule* rule : possible_formats_) {
    const auto k = static_cast<std::ptrdiff_t>(rule->leading_digits.size());
    if (k == 0) {
      kept.push_back(rule);
      continue;
    }
    std::ptrdiff_t index = std::min(n - static_cast<std::ptrdiff_t>(kMinLength), k - 1);
    if (index < 0) index = k + index;
    if (index < 0) continue;
    if (match_at_start(*rule->leading_digits[static_cast<std::size_t>(index)], digits)) kept.push_back(rule);
  }
  possible_formats_ = std::move(kept);
}

std::string AsYouTypeFormatter::format_whole() {
  for (const FormatRule* rule : possible_formats_) {
    if (!re2::RE2::PartialMatch(national_number_, *rule->whole)) continue;
    space_after_national_prefix_ = rule->space_after_national_prefix;
    std::string shown = add_national_number(apply_rule(*rule, national_number_));
    if (diallable(shown) == entered_) return shown;
  }
  return {};
}

bool AsYouTypeFormatter::new_template() {
  while (!possible_formats_.empty()) {
    const FormatRule* rule = possible_formats_.front();
    if (current_pattern_ != nullptr && *current_pattern_ == rule->pattern) return false;
    re2::StringPiece found;
    const re2::StringPiece number(kTemplateNumber.data(), kTemplateNumber.size());
    if (rule->search->Match(number, 0, number.size(), re2::RE2::UNANCHORED, &found, 1) &&
        found.size() >= national_number_.size()) {
      std::u32string made = to_u32(apply_rule(*rule, std::string_view(found.data(), found.size())));
      for (char32_t& ch : made) {
        if (ch == U'9') ch = kPlaceholder;
      }
      if (!made.empty()) {
        template_ = std::move(made);
        current_pattern_ = &rule->pattern;
        space_after_national_prefix_ = rule->space_after_national_prefix;
        last_match_position_ = 0;
        return true;
      }
    }
    possible_formats_.erase(possible_formats_.begin());
  }
  unable_to_format_ = true;
  return false;
}

std::string AsYouTypeFormatter::place_digit(char c) {
  if (template_.find(kPlaceholder, last_match_position_) != std::u32string::npos) {
    const std::size_t at = template_.find(kPlaceholder);
    template_[at] = static_cast<char32_t>(static_cast<unsigned char>(c));
    last_match_position_ = at;
    return to_utf8(std::u32string_view(template_).substr(0, at + 1));
  }
  if (possible_formats_.size() == 1) unable_to_format_ = true;
  current_pattern_ = nullptr;
  return entered_;
}

std::string AsYouTypeFormatter::replay_national_number() {
  if (national_number_.empty()) return prefix_;
  std::string placed;
  for (const char c : national_number_) placed = place_digit(c);
  if (unable_to_format_) return entered_;
  return add_national_number(placed);
}

std::string AsYouTypeFormatter::add_national_number(std::string_view text) const {
  if (space_after_national_prefix_ && !prefix_.empty() && prefix_.back() != ' ') {
    return prefix_ + " " + std::string(text);
  }
  return prefix_ + std::string(text);
}

}  // namespace tavrin::phone_numbers
