#include "core/interpreter/src/bundle/fetcher/definition_exchange.h"

#include <gtest/gtest.h>

namespace tavrin::interpreter::fetcher {
namespace {

TEST(DefinitionExchange, SeedKeyAnswer) {
  // 32 bytes 0x00..0x1f in standard Base64 (python3 base64.b64encode(bytes(range(32)))).
  const std::string key = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=";
  auto parsed = parse_seed_key_answer(R"({"key":")" + key + R"(","seed":"ignored"})");
  ASSERT_TRUE(parsed.has_value());
  for (std::size_t k = 0; k < 32; ++k) EXPECT_EQ((*parsed)[k], k);

  const std::string refused[] = {
      R"({"key":"AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHg=="})",    // 31 bytes
      R"({"key":"AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8g"})",    // 33 bytes
      R"({"key":"AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8"})",     // padding left off
      R"({"key":"AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh9="})",    // trailing bits set
      R"({"key":"AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh-="})",    // URL alphabet
      R"({"key":"AAEC AwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8="})",   // a space inside
      R"({"key":12})",
      R"(["AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8="])",
      R"({"seed":"AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8="})",
      "not json",
  };
  for (const auto& body : refused) EXPECT_FALSE(parse_seed_key_answer(body).has_value()) << body;
}

TEST(DefinitionExchange, StrictBase64) {
  EXPECT_EQ(decode_base64_strict(""), "");
  EXPECT_EQ(decode_base64_strict("Zg=="), "f");
  EXPECT_EQ(decode_base64_strict("Zm8="), "fo");
  EXPECT_EQ(decode_base64_strict("Zm9v"), "foo");
  for (std::string_view bad : {"Zh==", "Zm9=", "Zg=", "Z===", "Zg==Zg==", "=Zg=", "Zm9v\n"}) {
    EXPECT_FALSE(decode_base64_strict(bad).has_value()) << bad;
  }
}

}  // namespace
}  // namespace tavrin::interpreter::fetcher
