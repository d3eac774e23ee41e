#include "core/client-protocol/transport_helpers.h"

#include <gtest/gtest.h>

#include <span>
#include <vector>

#include "core/client-protocol/api_error.h"

namespace tavrin::client_protocol {
namespace {

TEST(ParseHttpsOrigin, AcceptsOnlyABareOrigin) {
  for (const char* text : {"https://api.alpha.beta", "https://api.alpha.beta:8443", "https://a.b:65535",
                           "https://a.b:1"}) {
    EXPECT_EQ(parse_https_origin(text), std::optional<std::string>(text)) << text;
  }
  for (const char* text : {"https://api.alpha.beta:0", "https://api.alpha.beta:08443", "https://api.alpha.beta:65536",
                           "https://api.alpha.beta:", "https://10.0.0.1", "http://api.alpha.beta",
                           "https://api.alpha.beta/", "https://user@api.alpha.beta", "https://api.alpha.beta?x",
                           "https://localhost", "https://", "https:/", "HTTPS://api.alpha.beta",
                           "https://api.alpha.beta:80:80"}) {
    EXPECT_EQ(parse_https_origin(text), std::nullopt) << text;
  }
}

TEST(TransportHelpers, InterruptionCodesAndFailureWords) {
  EXPECT_TRUE(is_interruption_code("chat_turn_incomplete"));
  EXPECT_TRUE(is_interruption_code("chat_response_interrupted"));
  EXPECT_FALSE(is_interruption_code("chat_turn_incomplete "));
  EXPECT_FALSE(is_interruption_code("CHAT_TURN_INCOMPLETE"));

  struct Case {
    ApiFailure failure;
    const char* word;
  };
  for (const auto& c : {
           Case{{"rate_limited", std::nullopt, std::nullopt}, "rate_limited"},
           Case{{"Rate Limited", 429, "x"}, "http_429.x"},
           Case{{std::string(65, 'a'), std::nullopt, std::nullopt}, "http_0"},
           Case{{std::string(64, 'a'), 500, std::nullopt}, nullptr},
           Case{{"", 502, std::nullopt}, ""},
           Case{{"a:b_9", 400, "detail"}, "a:b_9.detail"},
           Case{{"bad-dash", 404, std::nullopt}, "http_404"},
       }) {
    const std::string expected = c.word != nullptr ? c.word : std::string(64, 'a');
    EXPECT_EQ(c.failure.failure_word(), expected) << c.failure.code;
  }
}

TEST(TransportHelpers, JoinWithSpace) {
  struct Case {
    const char* first;
    const char* second;
    const char* joined;
  };
  for (const auto& c : {Case{"a", "b", "a b"}, Case{"a ", "b", "a b"}, Case{"", "b", "b"}, Case{"a", "", "a"},
                        Case{"a\n", "b", "a\nb"}, Case{"a\xc2\xa0", "b", "a\xc2\xa0" "b"},
                        Case{"a\xe3\x80\x80", "b", "a\xe3\x80\x80" "b"}, Case{"\xed\x95\x9c", "b", "\xed\x95\x9c b"},
                        Case{"a\xe2\x80\x8b", "b", "a\xe2\x80\x8b b"}}) {
    EXPECT_EQ(join_with_space(c.first, c.second), c.joined) << c.first;
  }
}

TEST(TransportHelpers, PhoneSignInTextsUpdates) {
  PhoneSignInTexts texts;
  texts.apply(PhoneSignInTexts::SetFirst{"sent"});
  texts.apply(PhoneSignInTexts::SecondFromResult{"ignored", 3});
  EXPECT_EQ(texts.second, std::nullopt);
  texts.apply(PhoneSignInTexts::SecondFromResult{"kept", 9});
  EXPECT_EQ(texts.second, std::optional<std::string>("kept"));
  texts.apply(PhoneSignInTexts::Status{4});
  EXPECT_EQ(texts.first, std::optional<std::string>("sent"));
  texts.apply(PhoneSignInTexts::Status{6});
  EXPECT_EQ(texts.first, std::nullopt);
  texts.apply(PhoneSignInTexts::SetFirst{"again"});
  texts.apply(PhoneSignInTexts::Status{5});
  EXPECT_EQ(texts.first, std::nullopt);
  texts.apply(PhoneSignInTexts::SetFirst{"x"});
  texts.apply(PhoneSignInTexts::ClearFirst{});
  texts.apply(PhoneSignInTexts::ClearSecond{});
  EXPECT_EQ(texts.first, std::nullopt);
  EXPECT_EQ(texts.second, std::nullopt);
}

TEST(ApiErrorCodes, ReduceToOneCodeAndTellRefusals) {
  struct Case {
    ApiError error;
    const char* code;
    bool refusal;
  };
  using A = ApiError;
  for (auto& c : std::vector<Case>{
           {A::from_error_body(404, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(
                                                                      R"({"error": "not_found"})"),
                                                                  22)),
            "not_found", true},
           {A(A::Rejected{"conflict", 409}), "conflict", false},
           {A(A::Rejected{"Weird Code!", 422}), "Weird Code!", true},
           {A(A::BodyOverBound{403}), "body_over_bound", true},
           {A(A::BodyOverBound{200}), "body_over_bound", false},
           {A(A::Authorization{"session_ended"}), "cancelled", false},
           {A(A::Authorization{"refresh_failed"}), "transport", false},
           {A(A::Authorization{"timed_out"}), "transport", false},
           {A(A::Authorization{"unavailable"}), "transport", false},
           {A(A::Authorization{"user_confirmation_cancelled"}), "cancelled", false},
           {A(A::Authorization{"user_confirmation_key_lost"}), "user_confirmation_unavailable", false},
           {A(A::Authorization{"user_confirmation_key_not_made:abc"}), "user_confirmation_unavailable", false},
           {A(A::Authorization{"user_confirmation_key_unavailable:cannot_hold"}), "user_confirmation_unavailable",
            false},
           {A(A::Authorization{"user_confirmation_key_item_unparsed"}), "user_confirmation_unavailable", false},
           {A(A::Authorization{"user_confirmation_runtime_closed"}), "user_confirmation_failed", false},
           {A(A::Authorization{"user_confirmation_failed:x"}), "user_confirmation_failed", false},
           {A(A::Authorization{"user_confirmation_not_bound:http_409"}), "user_confirmation_failed", false},
           {A(A::Authorization{"user_confirmation_port_contract_breach"}), "user_confirmation_failed", false},
           {A::invalid_response(), "invalid_response", false},
           {A::invalid_params(), "invalid_params", false},
       }) {
    EXPECT_EQ(c.error.is_refusal(), c.refusal) << c.code;
    EXPECT_EQ(std::move(c.error).into_code(), c.code);
  }
}

}  // namespace
}  // namespace tavrin::client_protocol
