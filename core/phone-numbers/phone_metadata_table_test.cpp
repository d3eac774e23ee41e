#include "core/phone-numbers/phone_metadata_table.h"

#include <gtest/gtest.h>

#include "core/base/json_text.h"

namespace tavrin::phone_numbers {
namespace {

TEST(PhoneMetadataTable, BuiltInDocumentLoads) {
  auto table = PhoneMetadataTable::load_built_in();
  ASSERT_TRUE(table.has_value()) << table.error();
  EXPECT_EQ(table->regions().size(), 245u);
  EXPECT_EQ(table->countries().size(), 215u);
  const RegionRow& us = table->region_row({}, std::nullopt);
  EXPECT_EQ(us.region.text(), "US");
  EXPECT_EQ(us.dial_code, "+1");
  EXPECT_EQ(us.placeholder, "000-000-0000");
  // The formats of country 54 that hold digits are left out; the others stay.
  const auto document = json::parse(PhoneMetadataTable::built_in_document());
  ASSERT_TRUE(document.has_value());
  for (const auto& row : *document->get("countries")->as_array()) {
    if (row.get("country_code")->as_number() != 54.0) continue;
    const std::size_t listed = row.get("formats")->as_array()->size();
    EXPECT_LT(table->find_country(54)->national_rules.size(), listed);
    EXPECT_GT(table->find_country(54)->national_rules.size(), 0u);
  }
}

TEST(PhoneMetadataTable, OffersAndRegionRows) {
  auto table = PhoneMetadataTable::load_built_in();
  ASSERT_TRUE(table.has_value());
  const auto offers = table->offers({{"KR", "Korea"}, {"JP", "JP"}, {"KR", "Again"}, {"de", "Germany"},
                                     {"FR", ""}, {"ZZ", "Nowhere"}, {"GB", "United Kingdom"}});
  ASSERT_EQ(offers.size(), 2u);
  EXPECT_EQ(offers[0].region.text(), "KR");
  EXPECT_EQ(offers[0].display_name, "Korea");
  EXPECT_EQ(offers[0].dial_code, "+82");
  EXPECT_EQ(offers[1].region.text(), "GB");
  EXPECT_EQ(table->region_row(offers, "kr").region.text(), "KR");
  for (const auto code : {std::optional<std::string_view>("JP"), std::optional<std::string_view>("K"),
                          std::optional<std::string_view>("KOR"), std::optional<std::string_view>("K1"),
                          std::optional<std::string_view>()}) {
    EXPECT_EQ(table->region_row(offers, code).region.text(), "US");
  }
  EXPECT_FALSE(RegionCode::parse("kr").has_value());
  EXPECT_FALSE(RegionCode::parse("K").has_value());
}

// A small document: US and one country row, with the given pieces swapped in.
std::string document(std::string regions, std::string formats = R"j([{"pattern":"(\\d{3})(\\d{4})","format":"\\1-\\2","leading_digits":[],"national_prefix_formatting_rule":null,"national_prefix_optional_when_formatting":false,"has_carrier_code_formatting_rule":false}])j",
                     std::string country_extra = R"("international_prefix":"011",)") {
  return R"({"source":{},"regions":)" + regions + R"(,"countries":[{"country_code":1,)" + country_extra +
         R"("national_prefix_for_parsing":"1","formats":)" + formats + R"(,"intl_formats":[]}]})";
}

TEST(PhoneMetadataTable, LoadFailures) {
  const std::string us = R"({"region":"US","dial_code":"+1","placeholder":"000"})";
  ASSERT_TRUE(PhoneMetadataTable::load(document("[" + us + "]")).has_value());
  struct Case {
    std::string text;
    std::string error;
  };
  const std::string rule_head = R"([{"pattern":")";
  const std::string rule_tail =
      R"(","leading_digits":[],"national_prefix_formatting_rule":null,"national_prefix_optional_when_formatting":false,"has_carrier_code_formatting_rule":false}])";
  const Case cases[] = {
      {"{", "phone table is not JSON: "},
      {R"({"regions":{}})", "phone table has no regions section"},
      {document(R"([{"region":"US","dial_code":"+0","placeholder":""}])"), "phone table row 0 is incomplete"},
      {document(R"([{"region":"US","dial_code":"+1000","placeholder":""}])"), "phone table row 0 is incomplete"},
      {document(R"([{"region":"US","dial_code":"1","placeholder":""}])"), "phone table row 0 is incomplete"},
      {document(R"([{"region":"US","dial_code":"+1a","placeholder":""}])"), "phone table row 0 is incomplete"},
      {document("[" + us + "," + us + "]"), "phone table row 1 is not after the row before it"},
      {document(R"([{"region":"UA","dial_code":"+1","placeholder":""}])"), "phone table has no row for US"},
      {document("[" + us + "]", "[]", ""), "phone table country row 0: row is incomplete"},
      {document("[" + us + "]", rule_head + R"j((\\d)(\\d)","format":"\\1-\\0)j" + rule_tail),
       "phone table country row 0: format \\1-\\0 refers to a missing group"},
      {document("[" + us + "]", rule_head + R"j(([0-9]*)","format":"\\1)j" + rule_tail),
       "phone table country row 0: format pattern ([0-9]*) matches the empty string"},
      {document("[" + us + "]", rule_head + R"j(((\\d)","format":"\\1)j" + rule_tail),
       "phone table country row 0: pattern ((\\d) does not compile: "},
      {document("[" + us + R"(,{"region":"UZ","dial_code":"+998","placeholder":""}])"),
       "phone table row 1 has no country row"},
  };
  for (const Case& c : cases) {
    auto loaded = PhoneMetadataTable::load(c.text);
    ASSERT_FALSE(loaded.has_value()) << c.text;
    EXPECT_EQ(loaded.error().text().substr(0, c.error.size()), c.error) << c.text;
  }
  // A format holding other digits is left out silently.
  auto dropped = PhoneMetadataTable::load(document("[" + us + "]", rule_head + R"j((\\d{3})","format":"15 \\1)j" + rule_tail));
  ASSERT_TRUE(dropped.has_value());
  EXPECT_TRUE(dropped->find_country(1)->national_rules.empty());
}

}  // namespace
}  // namespace tavrin::phone_numbers
