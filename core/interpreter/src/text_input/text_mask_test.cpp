#include "core/interpreter/src/text_input/text_mask.h"

#include <gtest/gtest.h>

namespace tavrin::interpreter::text_input {
namespace {

TEST(TextMask, FillsSlotsAndPlacesTheCaret) {
  struct Case {
    std::string_view mask;
    std::string_view typed;
    FilledMask filled;
  };
  const Case cases[] = {
      {"(###) ###-####", "1234", {"(123) 4", {1, 2, 3, 6, 7}}},
      // Nothing typed: nothing shown, whatever the mask.
      {"(###) ###-####", "", {"", {0}}},
      {"", "", {"", {0}}},
      // The literal after the last slot waits for a further character...
      {"(###)", "123", {"(123", {1, 2, 3, 4}}},
      // ...which follows without it once the slots are used up.
      {"(###)", "1234", {"(1234", {1, 2, 3, 4, 5}}},
      // Literals between filled slots and before the next slot show once a
      // character was placed.
      {"###-####", "123", {"123-", {0, 1, 2, 4}}},
      // No slots: the typed text as it is.
      {"abc", "xy", {"xy", {0, 1, 2}}},
      // A character above U+FFFF takes two UTF-16 units; two-byte and
      // three-byte characters take one.
      {"#-#-#", "\xF0\x9F\x98\x80\xC3\xA9\xE2\x82\xAC", {"\xF0\x9F\x98\x80-\xC3\xA9-\xE2\x82\xAC", {0, 3, 5, 6}}},
      // Literal runs of the mask count their UTF-16 units too.
      {"\xF0\x9F\x93\x9E ###", "12", {"\xF0\x9F\x93\x9E 12", {3, 4, 5}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fill_text_mask(c.mask, c.typed), c.filled) << c.mask << " / " << c.typed;
  }
}

}  // namespace
}  // namespace tavrin::interpreter::text_input
