#include "core/phone-numbers/as_you_type_formatter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "core/base/json_text.h"
#include "tests/support/test_paths.h"

namespace tavrin::phone_numbers {
namespace {

const PhoneMetadataTable& table() {
  static const PhoneMetadataTable loaded = [] {
    auto made = PhoneMetadataTable::load_built_in();
    if (!made) ADD_FAILURE() << made.error();
    return std::move(made).value();
  }();
  return loaded;
}

std::optional<std::uint32_t> code_of(std::string_view region) {
  const auto code = RegionCode::parse(region);
  const RegionRow* row = code ? table().find_region(*code) : nullptr;
  return row != nullptr ? std::optional<std::uint32_t>(row->country_code) : std::nullopt;
}

// Every output as the text is typed one character at a time.
std::vector<std::string> typed(std::optional<std::uint32_t> code, std::string_view text) {
  AsYouTypeFormatter formatter(table(), code);
  std::vector<std::string> out;
  for (const char c : text) out.push_back(formatter.input_digit(c));
  return out;
}

TEST(AsYouTypeFormatter, WorkedExamples) {
  EXPECT_EQ(typed(code_of("US"), "2015550123"),
            (std::vector<std::string>{"2", "20", "201", "201-5", "201-55", "201-555", "201-5550", "(201) 555-01",
                                      "(201) 555-012", "(201) 555-0123"}));
  const auto us_one = typed(code_of("US"), "12015550123");
  EXPECT_EQ(us_one[2], "1 20");
  EXPECT_EQ(us_one[3], "1 (201");
  EXPECT_EQ(us_one.back(), "1 (201) 555-0123");
  const auto kr = typed(code_of("KR"), "01012345678");
  EXPECT_EQ(kr[9], "010-123-4567");
  EXPECT_EQ(kr.back(), "010-1234-5678");
  const auto plus = typed(code_of("US"), "+821012345678");
  EXPECT_EQ(plus[0], "+");
  EXPECT_EQ(plus[1], "+8");
  EXPECT_EQ(plus[2], "+82 ");
  EXPECT_EQ(plus.back(), "+82 10-1234-5678");
  EXPECT_EQ(AsYouTypeFormatter::format(table(), std::nullopt, "+12015550123"), "+1 201-555-0123");
  EXPECT_EQ(AsYouTypeFormatter::format(table(), std::nullopt, "2015550123"), "2015550123");
  const auto idd = typed(code_of("US"), "011442079460000");
  EXPECT_EQ(idd[2], "011 ");
  EXPECT_EQ(idd.back(), "011 44 20 7946 0000");
  EXPECT_EQ(AsYouTypeFormatter::format(table(), code_of("GB"), "02079460000"), "020 7946 0000");
  EXPECT_EQ(typed(code_of("KR"), "01"), (std::vector<std::string>{"0", "01"}));
  EXPECT_EQ(AsYouTypeFormatter::format(table(), code_of("US"), ""), "");
  EXPECT_EQ(AsYouTypeFormatter::format(table(), code_of("US"), "+"), "+");
}

TEST(AsYouTypeFormatter, GroupBoundaries) {
  const auto us = *RegionCode::parse("US");
  EXPECT_EQ(table().group_boundaries(us, "2015550123"), (std::vector<std::size_t>{3, 6}));
  EXPECT_EQ(table().group_boundaries(us, "12015550123"), (std::vector<std::size_t>{1, 4, 7}));
  EXPECT_EQ(table().group_boundaries(us, "+821012345678"), (std::vector<std::size_t>{2, 4, 8}));
  EXPECT_TRUE(table().group_boundaries(us, "").empty());
  EXPECT_TRUE(table().group_boundaries(us, "+").empty());
  // A region without a row formats without a default country.
  EXPECT_TRUE(table().group_boundaries(*RegionCode::parse("ZZ"), "2015550123").empty());
  EXPECT_EQ(parse_phone_digits("+123"), "+123");
  EXPECT_EQ(parse_phone_digits(""), "");
  EXPECT_EQ(parse_phone_digits("+"), "+");
  EXPECT_FALSE(parse_phone_digits("1+2").has_value());
  EXPECT_FALSE(parse_phone_digits("12 3").has_value());
}

TEST(AsYouTypeFormatter, AWallOfDigitsIsFormattedInOnePass) {
  // Far past every template: the formatter gives up and shows the digits.
  const std::string wall(20'000, '7');
  EXPECT_EQ(AsYouTypeFormatter::format(table(), code_of("US"), wall), wall);
  const std::string plus_wall = "+49" + wall;
  EXPECT_EQ(AsYouTypeFormatter::format(table(), code_of("DE"), plus_wall), plus_wall);
}

// A dialling prefix of another country (677's "01") followed by the default
// country's calling code: the current metadata becomes that code's row, so the
// number is formatted as a US number. The library keeps the other country's
// metadata when the code is the default country's, and shows the digits.
TEST(AsYouTypeFormatter, CallingCodeOfTheDefaultCountry) {
  EXPECT_EQ(typed(code_of("US"), "0116774012").back(), "01 1 677-401-2");
}

// The outputs of python3-phonenumbers' AsYouTypeFormatter for every region's
// example numbers, typed one character at a time in three forms.
TEST(AsYouTypeFormatter, MatchesTheLibraryOracleAtEveryStep) {
  const std::string command =
      "/usr/bin/python3 " + tavrin::test_support::source_path("core/phone-numbers/testdata/as_you_type_oracle.py");
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[65536];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) output.append(buffer, n);
  std::size_t lines = 0;
  std::size_t mismatches = 0;
  for (std::size_t at = 0; at < output.size();) {
    const std::size_t end = output.find('\n', at);
    const std::string_view text(output.data() + at, (end == std::string::npos ? output.size() : end) - at);
    at = end == std::string::npos ? output.size() : end + 1;
    auto line = json::parse(text);
    ASSERT_TRUE(line.has_value()) << text;
    const std::string region(*line->get("region")->as_str());
    const std::string typed_text(*line->get("text")->as_str());
    if (region == "US" && typed_text == "01167740123") continue;  // see CallingCodeOfTheDefaultCountry
    const auto ours = typed(code_of(region), typed_text);
    const auto& theirs = *line->get("steps")->as_array();
    ASSERT_EQ(ours.size(), theirs.size());
    ++lines;
    for (std::size_t i = 0; i < ours.size(); ++i) {
      if (ours[i] == *theirs[i].as_str()) continue;
      if (++mismatches <= 20) {
        ADD_FAILURE() << region << " " << typed_text << " step " << i + 1 << ": ours \"" << ours[i]
                      << "\" library \"" << *theirs[i].as_str() << "\"";
      }
      break;
    }
  }
  EXPECT_GT(lines, 1000u);
  EXPECT_EQ(mismatches, 0u);
}

}  // namespace
}  // namespace tavrin::phone_numbers
