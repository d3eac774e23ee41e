#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/json_text.h"
#include "core/client-protocol/signed_document.h"
#include "core/client-protocol/testing/openssl_signer.h"

namespace tavrin::client_protocol::signed_document {
namespace {

TEST(SignedKeyListTest, KeyCountsAndFaults) {
  testing::OpensslSigner signer(2);
  auto one = TrustedKeys::read(signer.keys_json({0}), 2, 2);
  ASSERT_FALSE(one.has_value());
  EXPECT_EQ(one.error(), KeyListFault::count);
  auto accepted = TrustedKeys::read(signer.keys_json({0}), 1, 8);
  ASSERT_TRUE(accepted.has_value());
  EXPECT_EQ(accepted->size(), 1u);
  auto both = TrustedKeys::read(signer.keys_json({0, 1}), 2, 2);
  ASSERT_TRUE(both.has_value());
  EXPECT_EQ(both->size(), 2u);

  // A good first entry does not save a bad second one.
  std::string second_bad = signer.keys_json({0});
  second_bad.insert(second_bad.size() - 2, R"(,"not base64!")");
  const std::string p384 = testing::base64_of(std::string(91, 'A'));
  struct Case {
    std::string text;
    KeyListFault fault;
  };
  const std::vector<Case> cases = {
      {second_bad, KeyListFault::key},
      {R"({"public_keys":[7]})", KeyListFault::key},
      {R"({"public_keys":[")" + p384 + R"("]})", KeyListFault::key},
      {"not json", KeyListFault::unreadable},
      {R"({"public_keys":{"a":"b"}})", KeyListFault::unreadable},
      {R"({"keys":[]})", KeyListFault::unreadable},
      {R"([])", KeyListFault::unreadable},
      {R"({"public_keys":[]})", KeyListFault::count},
  };
  for (const Case& c : cases) {
    auto read = TrustedKeys::read(c.text, 1, 8);
    ASSERT_FALSE(read.has_value()) << c.text;
    EXPECT_EQ(read.error(), c.fault) << c.text;
  }
}

TEST(SignedKeyListTest, SignatureTexts) {
  auto read = [](const std::string& text) {
    auto parsed = json::parse(text);
    EXPECT_TRUE(parsed.has_value());
    auto list = read_signatures(*parsed);
    return list ? std::optional<std::vector<std::string>>(std::vector<std::string>(list->begin(), list->end()))
                : std::nullopt;
  };
  EXPECT_EQ(read(R"({"signatures":[]})"), std::vector<std::string>{});
  EXPECT_EQ(read(R"({"signatures":["b","a","b"],"payload":"x"})"), (std::vector<std::string>{"b", "a", "b"}));
  EXPECT_EQ(read(R"({"signatures":["a",1]})"), std::nullopt);
  EXPECT_EQ(read(R"({"signatures":"a"})"), std::nullopt);
  EXPECT_EQ(read(R"({"payload":"x"})"), std::nullopt);
}

}  // namespace
}  // namespace tavrin::client_protocol::signed_document
