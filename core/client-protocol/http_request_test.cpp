#include "core/client-protocol/http_request.h"

#include <gtest/gtest.h>

namespace tavrin::client_protocol {
namespace {

TEST(HeaderList, SetReplacesCaseInsensitivelyAndKeepsFirstSpelling) {
  HeaderList list;
  list.set_text("Content-Type", "text/plain");
  list.set_text("Accept", "*/*");
  list.set_text("content-type", "application/json");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list.entries()[0], (Header{"Content-Type", "application/json"}));
  EXPECT_EQ(*list.find("CONTENT-TYPE"), "application/json");
}

TEST(HeaderList, SetDefaultNeverChangesAnExistingValue) {
  HeaderList list;
  list.set_text("X-Client-Version", "1");
  list.set_default_text("x-client-version", "2");
  list.set_default("X-CLIENT-VERSION", std::string("3"));
  list.set_default_text("X-Other", "4");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list.entries()[0].value, "1");
  EXPECT_EQ(list.entries()[1], (Header{"X-Other", "4"}));
}

TEST(HeaderList, NamesFoldOnlyAsciiLetters) {
  EXPECT_TRUE(header_names_equal("X-A", "x-a"));
  EXPECT_FALSE(header_names_equal("X-\xC3\x84", "x-\xC3\xA4"));
  EXPECT_FALSE(header_names_equal("X-[", "x-{"));
}

TEST(HttpRequest, JsonBodySetsContentTypeAndReplacesBody) {
  HttpRequest request;
  request.headers.set_text("content-type", "text/plain");
  request.body = std::make_shared<const std::vector<std::uint8_t>>(3, 'x');
  json::JsonObject object;
  object.insert("z", json::JsonValue::from_number(1));
  object.insert("a", json::JsonValue::from_str("x y"));
  request.with_json_body(json::JsonValue::from_object(std::move(object)));
  ASSERT_EQ(request.headers.size(), 1u);
  EXPECT_EQ(request.headers.entries()[0], (Header{"content-type", "application/json"}));
  EXPECT_EQ(std::string(request.body->begin(), request.body->end()), R"({"z":1,"a":"x y"})");
}

TEST(AnswerHead, SuccessIsExactly200To299) {
  for (std::uint16_t status : {200, 204, 299}) EXPECT_TRUE((AnswerHead{status, {}}.is_success()));
  for (std::uint16_t status : {0, 199, 300, 500}) EXPECT_FALSE((AnswerHead{status, {}}.is_success()));
}

TEST(AnswerHead, ReceivedHeadersAreLowerCasedAndInvisibleValuesLeftOut) {
  AnswerHead head;
  head.add_received("Retry-After", "30");
  head.add_received("Set-Cookie", "a=1");
  head.add_received("Set-Cookie", "b=2");
  head.add_received("X-Bin", "caf\xC3\xA9");
  head.add_received("X-Tab", "a\tb");
  ASSERT_EQ(head.headers.size(), 4u);
  EXPECT_EQ(*head.header("retry-after"), "30");
  EXPECT_EQ(head.headers[2], (Header{"set-cookie", "b=2"}));
  EXPECT_EQ(head.header("x-bin"), nullptr);
  EXPECT_EQ(*head.header("x-tab"), "a\tb");
}

TEST(WireHeaders, RepeatedNameIsSentOnceWithItsLastValue) {
  HeaderList list;
  list.append("X-A", "1");
  list.append("X-B", "2");
  list.append("x-a", "3");
  auto wire = wire_headers(list);
  ASSERT_TRUE(wire);
  ASSERT_EQ(wire->size(), 2u);
  EXPECT_EQ((*wire)[0], (Header{"X-A", "3"}));
  EXPECT_EQ((*wire)[1], (Header{"X-B", "2"}));
}

TEST(WireHeaders, InvalidNamesAndValuesFailAsInvalidRequest) {
  const std::pair<std::string, std::string> bad[] = {
      {"X-A", "line\nfeed"}, {"X-A", "cr\r"}, {"X-A", std::string("nul\0", 4)},
      {"X-A", "del\x7F"},    {"X A", "v"},    {"", "v"}, {"X:A", "v"}};
  for (const auto& [name, value] : bad) {
    HeaderList list;
    list.append(name, value);
    auto wire = wire_headers(list);
    ASSERT_FALSE(wire) << name;
    EXPECT_EQ(wire.error().word(), "invalid_request");
  }
  HeaderList fine;
  fine.append("X-A", "tab\tand \xC3\xA9");
  EXPECT_TRUE(wire_headers(fine));
}

TEST(TransportError, Words) {
  EXPECT_EQ(transport_error_word(TransportErrorKind::connection), "connection");
  EXPECT_EQ(transport_error_word(TransportErrorKind::timed_out), "timed_out");
  EXPECT_EQ(transport_error_word(TransportErrorKind::invalid_request), "invalid_request");
  EXPECT_EQ(transport_error_word(TransportErrorKind::host_rejected), "host_rejected");
  EXPECT_EQ(transport_error_word(TransportErrorKind::environment_document_changed),
            "environment_document_changed");
  EXPECT_EQ(TransportError{TransportErrorKind::timed_out}.to_failure("send").code, "timed_out");
}

struct FixedLocale : LocaleSource {
  std::optional<std::string> region;
  std::string time_zone() const override { return "Asia/Seoul"; }
  std::optional<std::string> device_region() const override { return region; }
};

struct FixedCountry : ChosenCountrySource {
  std::optional<std::string> country;
  std::optional<std::string> chosen_country() const override { return country; }
};

HeaderPairs pairs(std::initializer_list<std::pair<std::string_view, std::string>> list) {
  return HeaderPairs(list);
}

TEST(ClientHeaders, EmptyVersionAndBuildGiveTwoIdentityHeaders) {
  ClientContext context;
  context.platform = "linux";
  EXPECT_EQ(client_identity_headers(context),
            pairs({{"X-Client-Platform", "linux"}, {"X-Client-Launch-Id", ""}}));
  context.version = "1.2.3";
  context.build = "77";
  context.launch_id = "L";
  EXPECT_EQ(client_identity_headers(context),
            pairs({{"X-Client-Version", "1.2.3"},
                   {"X-Client-Build", "77"},
                   {"X-Client-Platform", "linux"},
                   {"X-Client-Launch-Id", "L"}}));
}

TEST(ClientHeaders, RegionHeaderValues) {
  EXPECT_EQ(region_header_values(std::string(""), std::string("")),
            pairs({{"X-Tavrin-Chosen-Country", ""}}));
  EXPECT_EQ(region_header_values(std::string("KR"), std::nullopt),
            pairs({{"X-Tavrin-Device-Region", "KR"}}));
  EXPECT_TRUE(region_header_values(std::nullopt, std::nullopt).empty());
}

TEST(ClientHeaders, LanguageAndRegionFollowTheIdentityHeaders) {
  auto locale = std::make_shared<FixedLocale>();
  locale->region = "TW";
  auto settings = std::make_shared<FixedCountry>();
  settings->country = "US";
  ClientContext context;
  context.platform = "linux";
  context.launch_id = "L";
  context.locale = locale;
  context.settings = settings;
  context.language = AppLanguage::zh_hant;
  context.language_from_device = true;
  EXPECT_EQ(client_and_language_headers(context),
            pairs({{"X-Client-Platform", "linux"},
                   {"X-Client-Launch-Id", "L"},
                   {"X-Tavrin-Language", "zh-Hant"},
                   {"X-Tavrin-Language-Source", "device_language"},
                   {"X-Tavrin-Device-Region", "TW"},
                   {"X-Tavrin-Chosen-Country", "US"}}));
  EXPECT_EQ(context.time_zone(), "Asia/Seoul");

  context.language = AppLanguage::ko;
  context.language_from_device = false;
  const auto headers = client_and_language_headers(context);
  EXPECT_EQ(headers[2].second, "ko");
  EXPECT_EQ(headers[3].second, "app_setting");
}

TEST(UrlQuery, FirstMatchingPairIsFormDecoded) {
  EXPECT_EQ(url_query_value("https://h/p?a=1&a=2", "a"), "1");
  EXPECT_EQ(url_query_value("https://h/p?x=a+b%21", "x"), "a b!");
  EXPECT_EQ(url_query_value("https://h/p?k%20y=v#x=1", "k y"), "v");
  EXPECT_EQ(url_query_value("https://h/p?flag&x=%zz", "flag"), "");
  EXPECT_EQ(url_query_value("https://h/p?x=%zz%4", "x"), "%zz%4");
  EXPECT_EQ(url_query_value("https://h/p?x=%FF", "x"), "\xEF\xBF\xBD");
  EXPECT_FALSE(url_query_value("https://h/p", "a"));
  EXPECT_FALSE(url_query_value("https://h/p?b=1#a=2", "a"));
}

TEST(UrlQuery, OauthTokenKeptOnlyForExactType) {
  const std::string token = "tok";
  EXPECT_EQ(keep_oauth_token(token, "tavrin://cb?stytch_token_type=oauth&token=t"), token);
  EXPECT_FALSE(keep_oauth_token(token, "tavrin://cb?stytch_token_type=OAuth"));
  EXPECT_FALSE(keep_oauth_token(token, "tavrin://cb?stytch_token_type=magic_links"));
  EXPECT_FALSE(keep_oauth_token(token, "tavrin://cb"));
  EXPECT_FALSE(keep_oauth_token(std::nullopt, "tavrin://cb?stytch_token_type=oauth"));
}

}  // namespace
}  // namespace tavrin::client_protocol
