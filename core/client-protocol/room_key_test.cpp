#include "core/client-protocol/room_key.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/base/json_text.h"
#include "core/client-protocol/identifiers.h"
#include "core/client-protocol/testing/oracle.h"

namespace tavrin::client_protocol::room_key {
namespace {

std::string source_dir() {
  const char* dir = std::getenv("TAVRIN_SOURCE_DIR");
  return dir != nullptr ? dir : ".";
}

// Seals `text` with the loopback backend's sealer (Python's cryptography
// package), the peer the session request meets in the loopback runs.
json::JsonValue seal_with_python(const std::string& public_text, const std::string& identifier,
                                 const std::string& text) {
  const std::string script =
      "import sys, json; sys.path.insert(0, '" + source_dir() +
      "/tests/loopback'); import session_routes as s; "
      "a = [l.rstrip('\\n') for l in sys.stdin]; print(json.dumps(s.seal(a[0], a[1], a[2])))";
  const auto lines = testing::run_oracle("/usr/bin/python3 -c \"" + script + "\"", {public_text, identifier, text});
  EXPECT_EQ(lines.size(), 1U);
  auto parsed = json::parse_text(lines.empty() ? "" : lines[0]);
  EXPECT_TRUE(parsed.has_value());
  return parsed ? *parsed : json::JsonValue::null();
}

json::JsonValue with_member(const json::JsonValue& object, const std::string& key, json::JsonValue value) {
  json::JsonObject copy = *object.as_object();
  copy.insert(key, std::move(value));
  return json::JsonValue::from_object(std::move(copy));
}

TEST(RoomKeyTest, OpensWhatAnotherImplementationSealed) {
  OsRandomSource random;
  auto key = new_request_key(random);
  ASSERT_TRUE(key.has_value());
  const auto point = base64_decode(key->public_text());
  ASSERT_TRUE(point.has_value());
  ASSERT_EQ(point->size(), 65U);
  EXPECT_EQ((*point)[0], 4);

  const auto sealed = seal_with_python(key->public_text(), "session-7", "room key \xc3\xa9");
  auto opened = open_sealed(*key, sealed, "session-7");
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ(*opened, "room key \xc3\xa9");

  // Another identifier changes the context, so nothing authenticates.
  auto wrong_context = open_sealed(*key, sealed, "session-8");
  ASSERT_FALSE(wrong_context.has_value());
  EXPECT_EQ(wrong_context.error(), OpenFailure::not_opened);

  // A changed tag byte.
  auto bytes = *base64_decode(std::string(*sealed.get("sealed")->as_str()));
  bytes.back() ^= 1;
  auto tampered = open_sealed(*key, with_member(sealed, "sealed", json::JsonValue::from_string(base64_encode(bytes))),
                              "session-7");
  ASSERT_FALSE(tampered.has_value());
  EXPECT_EQ(tampered.error(), OpenFailure::not_opened);

  // The same point given in compressed form (first byte 2 or 3) is refused
  // as malformed; 65 bytes of a point that is not on the curve is refused as
  // such.
  auto peer = *base64_decode(std::string(*sealed.get("public_key")->as_str()));
  auto compressed = peer;
  compressed[0] = 2;
  auto refused = open_sealed(*key, with_member(sealed, "public_key", json::JsonValue::from_string(base64_encode(compressed))),
                             "session-7");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), OpenFailure::malformed);
  auto off_curve = peer;
  off_curve[64] ^= 1;
  auto off = open_sealed(*key, with_member(sealed, "public_key", json::JsonValue::from_string(base64_encode(off_curve))),
                         "session-7");
  ASSERT_FALSE(off.has_value());
  EXPECT_EQ(off.error(), OpenFailure::not_on_curve);
}

TEST(RoomKeyTest, MalformedMembersAndNonUtf8) {
  OsRandomSource random;
  auto key = new_request_key(random);
  ASSERT_TRUE(key.has_value());
  const auto sealed = seal_with_python(key->public_text(), "s", "x");
  const std::vector<std::uint8_t> short_sealed(27, 1);
  const json::JsonValue cases[] = {
      json::JsonValue::from_object(json::JsonObject{}),
      with_member(sealed, "sealed", json::JsonValue::from_string(base64_encode(short_sealed))),
      with_member(sealed, "sealed", json::JsonValue::from_number(3)),
      with_member(sealed, "public_key", json::JsonValue::from_string("not base64!")),
      with_member(sealed, "public_key", json::JsonValue::from_string(key->public_text().substr(4))),
  };
  for (const auto& value : cases) {
    auto opened = open_sealed(*key, value, "s");
    ASSERT_FALSE(opened.has_value()) << json::to_text(value);
    EXPECT_EQ(opened.error(), OpenFailure::malformed) << json::to_text(value);
  }
  // Latin-1 bytes sealed by the peer open but are not UTF-8.
  const std::string script = "import sys, json; sys.path.insert(0, '" + source_dir() +
                             "/tests/loopback'); import session_routes as s; a = sys.stdin.readline().strip(); "
                             "from cryptography.hazmat.primitives.ciphers.aead import AESGCM; "
                             "orig = AESGCM.encrypt; "
                             "AESGCM.encrypt = lambda self, n, p, c: orig(self, n, b'\\xe9', c); "
                             "print(json.dumps(s.seal(a, 's', 'x')))";
  const auto lines = testing::run_oracle("/usr/bin/python3 -c \"" + script + "\"", {key->public_text()});
  ASSERT_EQ(lines.size(), 1U);
  auto latin1 = open_sealed(*key, *json::parse_text(lines[0]), "s");
  ASSERT_FALSE(latin1.has_value());
  EXPECT_EQ(latin1.error(), OpenFailure::not_utf8);
}

TEST(RoomKeyTest, Base64IsCanonicalPadded) {
  EXPECT_EQ(base64_encode(std::vector<std::uint8_t>{'f', 'o', 'o', 'b'}), "Zm9vYg==");
  EXPECT_EQ(base64_decode("Zm9vYg=="), (std::vector<std::uint8_t>{'f', 'o', 'o', 'b'}));
  EXPECT_EQ(base64_decode(""), std::vector<std::uint8_t>{});
  for (const char* bad : {"Zm9vYg", "Zm9vYh==", "Zm9v=g==", "Zm 9v", "Zm9vYg=", "Zm9-Yg=="}) {
    EXPECT_FALSE(base64_decode(bad).has_value()) << bad;
  }
}

}  // namespace
}  // namespace tavrin::client_protocol::room_key
