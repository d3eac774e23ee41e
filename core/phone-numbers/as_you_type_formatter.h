#pragma once

// The as-you-type phone formatter: given the metadata, a default country
// calling code and the characters typed so far (ASCII digits with at most a
// leading "+"), the text to show, grouped the way the country writes numbers:
// "+" and the calling code or an international dialling prefix, a national
// prefix, and the national number in groups. Each call replays the whole text
// one character at a time from a fresh state; nothing is kept between calls
// and no pattern is compiled while formatting.
//
// A plain value used by one thread; the table it reads is immutable.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/phone-numbers/phone_metadata_table.h"

namespace tavrin::phone_numbers {

class AsYouTypeFormatter {
 public:
  // The text shown after the last character of `text`.
  [[nodiscard]] static std::string format(const PhoneMetadataTable& table, std::optional<std::uint32_t> default_code,
                                          std::string_view text);

  AsYouTypeFormatter(const PhoneMetadataTable& table, std::optional<std::uint32_t> default_code);
  // Feeds one character; gives the text shown now.
  const std::string& input_digit(char c);

 private:
  std::string choose_output(char c);
  bool extract_dialling_prefix();
  bool extract_country_code();
  std::string remove_national_prefix();
  std::string restart_with_prefix();
  std::string choose_format();
  void narrow(std::string_view digits);
  std::string format_whole();
  bool new_template();
  std::string place_digit(char c);
  std::string replay_national_number();
  std::string add_national_number(std::string_view text) const;

  const PhoneMetadataTable& table_;
  const CountryMetadata* metadata_;
  std::string current_output_;
  std::string entered_;
  std::string national_number_;
  std::string prefix_;
  std::string extracted_national_prefix_;
  std::u32string template_;
  std::size_t last_match_position_ = 0;
  const std::string* current_pattern_ = nullptr;
  std::vector<const FormatRule*> possible_formats_;
  bool space_after_national_prefix_ = false;
  bool unable_to_format_ = false;
  bool complete_number_ = false;
  bool expecting_country_code_ = false;
};

// Replaces every match of the rule's pattern in `text` by its format.
[[nodiscard]] std::string apply_rule(const FormatRule& rule, std::string_view text);

}  // namespace tavrin::phone_numbers
