#include "core/client-protocol/text_checks.h"

#include <gtest/gtest.h>

#include <string>

namespace tavrin::client_protocol {
namespace {

TEST(DraftTextTest, BlankDrafts) {
  EXPECT_TRUE(is_blank_draft("", std::nullopt));
  EXPECT_FALSE(is_blank_draft("", std::string("m1")));
  // Space, tab, no-break space, ideographic space, line separator, NEL.
  EXPECT_TRUE(is_blank_draft(" \t\xC2\xA0\xE3\x80\x80\xE2\x80\xA8\xC2\x85\r\n", std::nullopt));
  for (const std::string& other :
       {std::string("a"), std::string(" \xE2\x80\x8B "),  // zero-width space
        std::string(" \xC2"), std::string("\xC0\xA0"), std::string("\xED\xA0\x80"), std::string(" \xF0\x9F\x98\x80")}) {
    EXPECT_FALSE(is_blank_draft(other, std::nullopt)) << other;
  }
}

TEST(DraftTextTest, UuidTexts) {
  for (const char* uuid : {"123e4567-e89b-12d3-a456-426614174000", "123E4567-E89B-12D3-A456-426614174000",
                           "123e4567-E89b-12D3-a456-426614174ABC"}) {
    EXPECT_TRUE(is_uuid_text(uuid)) << uuid;
  }
  for (const char* other : {"123e4567e89b12d3a456426614174000", "{123e4567-e89b-12d3-a456-426614174000}",
                            "123e456-7e89b-12d3-a456-426614174000", "123e4567-e89b-12d3-a456-42661417400g",
                            "123e4567-e89b-12d3-a456-4266141740000", ""}) {
    EXPECT_FALSE(is_uuid_text(other)) << other;
  }
}

}  // namespace
}  // namespace tavrin::client_protocol
