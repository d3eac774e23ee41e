#include "core/client-protocol/answer_status.h"

#include <gtest/gtest.h>

namespace tavrin::client_protocol {
namespace {

HttpAnswer answer(std::uint16_t status, std::optional<std::string> body) {
  HttpAnswer out;
  out.head.status = status;
  if (body) out.body.emplace(body->begin(), body->end());
  return out;
}

TEST(AnswerStatusTest, SuccessKeepsTheBodyOtherStatusesFail) {
  auto no_body = status_failure(answer(204, std::nullopt));
  ASSERT_TRUE(std::holds_alternative<std::optional<std::vector<std::uint8_t>>>(no_body));
  EXPECT_FALSE(std::get<0>(no_body).has_value());
  auto empty = status_failure(answer(200, ""));
  ASSERT_TRUE(std::holds_alternative<std::optional<std::vector<std::uint8_t>>>(empty));
  EXPECT_TRUE(std::get<0>(empty).has_value());

  struct Case {
    std::uint16_t status;
    std::optional<std::string> body;
    std::optional<std::string> detail;
  };
  const Case cases[] = {
      {500, R"({"detail":""})", std::nullopt},     {500, R"({"detail":"gone"})", "gone"},
      {500, "not json", std::nullopt},             {500, R"({"detail":3})", std::nullopt},
      {199, std::nullopt, std::nullopt},           {300, std::nullopt, std::nullopt},
      {399, R"(["detail"])", std::nullopt},        {600, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    auto result = status_failure(answer(c.status, c.body));
    ASSERT_TRUE(std::holds_alternative<StatusFailure>(result)) << c.status;
    const auto& failure = std::get<StatusFailure>(result).failure;
    EXPECT_EQ(failure.code, "http_" + std::to_string(c.status));
    EXPECT_EQ(failure.status, c.status);
    EXPECT_EQ(failure.detail, c.detail) << c.status;
  }
}

TEST(AnswerStatusTest, RejectionCodes) {
  struct Case {
    std::uint16_t status;
    std::optional<std::string> detail;
    std::optional<std::string> code;
  };
  const Case cases[] = {
      {404, "x", "not_member"}, {403, "banned", "banned"}, {403, std::nullopt, "rejected"},
      {408, "x", std::nullopt}, {429, std::nullopt, std::nullopt}, {500, "x", std::nullopt},
  };
  for (const auto& c : cases) {
    StatusFailure failure{ApiFailure{"http_" + std::to_string(c.status), c.status, c.detail}};
    EXPECT_EQ(rejection_code(failure), c.code) << c.status;
  }
}

}  // namespace
}  // namespace tavrin::client_protocol
