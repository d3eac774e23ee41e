#include "core/client-protocol/api_error.h"

#include <gtest/gtest.h>

#include <vector>

namespace tavrin::client_protocol {
namespace {

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(ApiError, ErrorBodyCodes) {
  struct Case {
    std::string body;
    std::string code;
  };
  const Case cases[] = {
      {R"({"error":"not_found"})", "not_found"},
      {R"({"detail":"gone"})", "gone"},
      {R"({"error":"","detail":"gone"})", "transport"},  // an empty "error" shadows "detail"
      {R"({"error":5,"detail":"gone"})", "gone"},
      {R"(["error"])", "transport"},
      {"not json", "transport"},
      {"", "transport"},
  };
  for (const auto& c : cases) {
    const ApiError error = ApiError::from_error_body(404, bytes_of(c.body));
    EXPECT_EQ(error.code(), c.code) << c.body;
    EXPECT_EQ(error.status(), std::optional<std::uint16_t>(404));
  }
}

TEST(ApiError, FromStatusWithoutBodyIsOverBound) {
  const ApiError error = ApiError::from_status(500, std::nullopt);
  EXPECT_EQ(error.code(), "body_over_bound");
  EXPECT_EQ(error.status(), std::optional<std::uint16_t>(500));
}

TEST(ApiError, LocalAndAuthorizationCarryNoStatus) {
  EXPECT_EQ(ApiError::invalid_response().code(), "invalid_response");
  EXPECT_FALSE(ApiError::invalid_response().status());
  const ApiError auth(ApiError::Authorization{"transport"});
  EXPECT_EQ(auth.code(), "transport");
  EXPECT_FALSE(auth.status());
}

}  // namespace
}  // namespace tavrin::client_protocol
