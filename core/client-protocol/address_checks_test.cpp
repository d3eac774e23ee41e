#include "core/client-protocol/address_checks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavrin::client_protocol {
namespace {

TEST(AddressChecksTest, UpdateFeedAddress) {
  for (const char* accepted :
       {"https://updates.example.com/feed/stable.json", "https://updates.example.com:8443/a%20b/feed?x=1&y=2",
        "https://updates.example.com/", "https://u.example.com/~a_b-c.d"}) {
    EXPECT_EQ(check_update_feed_address(accepted), accepted) << accepted;
  }
  for (const char* refused :
       {"http://updates.example.com/feed", "https://updates.example.com", "https://updates.example.com:0/feed",
        "https://updates.example.com:080/feed", "https://updates.example.com:65536/feed",
        "https://updates.example.com/a b", "https://updates.example.com/a#b", "https://updates.example.com/a+b",
        "https://updates.example.com/a:b", "https:///feed", "https://a..b/feed",
        "https://user@updates.example.com/feed", ""}) {
    EXPECT_EQ(check_update_feed_address(refused), std::nullopt) << refused;
  }
}

TEST(AddressChecksTest, BuildNumbersAndIdSegments) {
  for (const std::string& accepted : std::vector<std::string>{"1", "2024", std::string(20, '9')}) {
    EXPECT_EQ(check_build_number(accepted), accepted);
  }
  for (const std::string& refused :
       std::vector<std::string>{"0", "01", "+1", "1.0", "", std::string(21, '1'), "\xEF\xBC\x91"}) {
    EXPECT_EQ(check_build_number(refused), std::nullopt) << refused;
  }

  const std::string longest(200, 'a');
  for (const std::string& accepted : {longest, std::string("room_1-A"), std::string("Z")}) {
    EXPECT_EQ(check_id_segment(accepted), accepted);
  }
  for (const std::string& refused : {std::string(), std::string(201, 'a'), std::string("a.b"), std::string("a/b"),
                                    std::string("a b"), std::string("caf\xC3\xA9"), std::string("a%20")}) {
    EXPECT_EQ(check_id_segment(refused), std::nullopt) << refused;
  }
}

}  // namespace
}  // namespace tavrin::client_protocol
