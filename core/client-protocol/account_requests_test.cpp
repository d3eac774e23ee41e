#include "core/client-protocol/account_requests.h"

#include <gtest/gtest.h>

#include "core/client-protocol/account_api_transport.h"
#include "core/client-protocol/testing/login_fixtures.h"

namespace tavrin::client_protocol {
namespace {

using testing::answer_of;

std::vector<std::string> names_of(const HeaderList& headers) {
  std::vector<std::string> names;
  for (const Header& header : headers.entries()) names.push_back(header.name);
  return names;
}

TEST(AccountRequestRules, ClientHeadersFillOnlyWhatTheCallerLeftOut) {
  ClientContext client;
  client.platform = "windows";
  client.build = "77";
  client.launch_id = "L";
  client.language = AppLanguage::ko;
  ApiRequest request;
  request.method = HttpMethod::post;
  request.headers = {{"content-type", "text/plain"}, {"X-Tavrin-Language", "ja"}, {"X-Extra", "1"}};
  request.body = std::vector<std::uint8_t>{'{', '}'};
  HttpRequest http = request.describe();
  apply_client_headers(client, http);
  EXPECT_EQ(names_of(http.headers),
            (std::vector<std::string>{"content-type", "X-Tavrin-Language", "X-Extra", "X-Client-Build",
                                      "X-Client-Platform", "X-Client-Launch-Id", "X-Tavrin-Language-Source"}));
  EXPECT_EQ(*http.headers.find("Content-Type"), "text/plain");
  EXPECT_EQ(*http.headers.find("X-Tavrin-Language"), "ja");

  ApiRequest plain;
  plain.body = std::vector<std::uint8_t>{'{', '}'};
  EXPECT_EQ(*plain.describe().headers.find("content-type"), "application/json");
  EXPECT_EQ(ApiRequest{}.describe().headers.size(), 0u);
}

TEST(AccountRequestRules, BearerOfAnotherAccountIsNeverSent) {
  const std::string own = testing::make_jwt("acct-1", 100, 600);
  const std::string other = testing::make_jwt("acct-2", 100, 600);
  const std::optional<std::string> bound = "acct-1";
  auto built = authorized_http_request(bound, HttpRequest{}, "Bearer " + own);
  ASSERT_TRUE(built.has_value());
  EXPECT_EQ(*built->headers.find("authorization"), "Bearer " + own);
  // Another issuer's padded payload still reads.
  const auto dot = own.find('.', own.find('.') + 1);
  std::string padded = own;
  padded.insert(dot, "==");
  EXPECT_TRUE(authorized_http_request(bound, HttpRequest{}, "Bearer " + padded).has_value());
  for (const std::string& value : {"Bearer " + other, std::string("Bearer a.b"), std::string("Bearer ")}) {
    auto refused = authorized_http_request(bound, HttpRequest{}, value);
    ASSERT_FALSE(refused.has_value()) << value;
    EXPECT_TRUE(refused.error().is<AuthorizationError::SessionEnded>());
  }
  EXPECT_TRUE(authorized_http_request(std::nullopt, HttpRequest{}, "Bearer a.b").has_value());
}

TEST(AccountRequestRules, UpdateDemandAndIssuedBuild) {
  EXPECT_TRUE(is_update_required(answer_of(403, R"({"detail":"update_required"})")));
  EXPECT_FALSE(is_update_required(answer_of(401, R"({"detail":"update_required"})")));
  EXPECT_FALSE(is_update_required(answer_of(403, R"({"error":"update_required"})")));
  EXPECT_FALSE(is_update_required(answer_of(403, std::nullopt)));
  ClientContext client;
  client.platform = "windows";
  client.build = "77";
  EXPECT_TRUE(issued_for_this_client(client, "Bearer " + testing::make_jwt("u", 1, 9, "windows:77")));
  EXPECT_FALSE(issued_for_this_client(client, "Bearer " + testing::make_jwt("u", 1, 9, "windows:76")));
  EXPECT_FALSE(issued_for_this_client(client, "Bearer " + testing::make_jwt("u", 1, 9)));
}

TEST(AccountRequestRules, ConfirmationDemands) {
  EXPECT_TRUE(std::holds_alternative<ConfirmationUnavailable>(
      read_confirmation_challenge(answer_of(403, R"({"detail":"user_confirmation_unavailable"})"))));
  const auto required =
      read_confirmation_challenge(answer_of(403, R"({"detail":"user_confirmation_required","challenge":" c\n"})"));
  ASSERT_TRUE(std::holds_alternative<ConfirmationRequired>(required));
  EXPECT_EQ(std::get<ConfirmationRequired>(required).challenge, " c\n");
  for (const auto& answer : {answer_of(403, R"({"detail":"user_confirmation_required"})"),
                             answer_of(401, R"({"detail":"user_confirmation_unavailable"})"),
                             answer_of(403, "[]"), answer_of(403, std::nullopt)}) {
    EXPECT_TRUE(std::holds_alternative<NoDemand>(read_confirmation_challenge(answer)));
  }
}

TEST(AccountRequestRules, ScreenDataNames) {
  EXPECT_EQ(screen_data_names("a, ,b,,"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(screen_data_names(" home \t, x"), (std::vector<std::string>{"home", "x"}));
  EXPECT_TRUE(screen_data_names(" , ,,").empty());
  EXPECT_TRUE(screen_data_names("").empty());
}

TEST(AccountAnswerRules, SuccessBodiesAndRetryWaits) {
  EXPECT_EQ(into_success_body(answer_of(204, "")).value(), std::vector<std::uint8_t>{});
  auto over = into_success_body(answer_of(200, std::nullopt));
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error().code(), "body_over_bound");
  EXPECT_EQ(over.error().status(), 200);
  auto rejected = into_success_body(answer_of(503, R"({"detail":"core_unavailable"})"));
  EXPECT_EQ(rejected.error().code(), "core_unavailable");
  EXPECT_EQ(rejected.error().status(), 503);

  // Base delays 1, 2, 4, 8 scaled; a hint lengthens to (f + 0.2) * min(h, 300).
  EXPECT_DOUBLE_EQ(core_retry_wait(0, 1.0, std::nullopt), 1.0);
  EXPECT_DOUBLE_EQ(core_retry_wait(3, 0.8, std::nullopt), 6.4);
  EXPECT_DOUBLE_EQ(core_retry_wait(0, 0.8, 30.0), 30.0);
  EXPECT_DOUBLE_EQ(core_retry_wait(0, 1.2 - 1e-9, 1000.0), (1.4 - 1e-9) * 300);
  EXPECT_DOUBLE_EQ(core_retry_wait(3, 1.0, 0.5), 8.0);
}

}  // namespace
}  // namespace tavrin::client_protocol
