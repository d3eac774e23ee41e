#include "core/client-protocol/typed_text.h"

#include <gtest/gtest.h>

#include "core/client-protocol/chat_texts.h"

namespace tavrin::client_protocol {
namespace {

TEST(TypedTextTest, NormalizingFoldsWidthsDashesSpacesAndFormatCharacters) {
  struct Case {
    std::string typed;
    std::string normal;
  };
  const Case cases[] = {
      {"  +82 10\u20131234\u00A0567  ", "+82 10-1234 567"},
      {"\uFF0B\uFF18\uFF12\u3000\uFF11\uFF10", "+82 10"},  // full-width forms and the ideographic space
      {"ab\u200Bc\u200D", "abc"},                           // format characters dropped
      {"\u30FC\u2014x\u2212y", "--x-y"},                     // long vowel mark and dashes
      {"\u2003\u2028 a \u205F", "a"},
      {"\uFB01le", "file"},  // compatibility ligature
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_typed_text(c.typed), c.normal) << c.typed;
}

TEST(TypedTextTest, PhonesAndHandlesAreClassifiedBySyntax) {
  for (const char* phone : {"+1 (555) 010-9999", "5", "010.1234.5678"}) EXPECT_TRUE(looks_like_phone(phone)) << phone;
  for (const char* other : {"", "+-(). ", "555a", "5\u00A05", "\uFF15"}) EXPECT_FALSE(looks_like_phone(other)) << other;
  for (const char* handle : {"abc", "a_1", "abcdefghij0123456789"}) EXPECT_TRUE(is_valid_handle_syntax(handle)) << handle;
  for (const char* other : {"ab", "abcdefghij01234567890", "Abc", "ab-c", "ab\u00E9"}) {
    EXPECT_FALSE(is_valid_handle_syntax(other)) << other;
  }
}

TEST(TypedTextTest, ParentDomainsStopAtTheShortestKeptSuffix) {
  using List = std::vector<std::string>;
  EXPECT_EQ(host_with_parent_domains("a.b.example.com"), (List{"a.b.example.com", "b.example.com", "example.com"}));
  EXPECT_EQ(host_with_parent_domains("www.shop.co.uk"), (List{"www.shop.co.uk", "shop.co.uk"}));
  EXPECT_EQ(host_with_parent_domains("a.bbc.kr"), (List{"a.bbc.kr"}));
  EXPECT_EQ(host_with_parent_domains("a.b.news.kr"), (List{"a.b.news.kr", "b.news.kr", "news.kr"}));
  EXPECT_EQ(host_with_parent_domains("example.com"), (List{"example.com"}));
  EXPECT_EQ(host_with_parent_domains("192.168.0.1"), (List{"192.168.0.1"}));
  EXPECT_EQ(host_with_parent_domains("a.b.c:8080"), (List{"a.b.c:8080"}));
}

TEST(TypedTextTest, DocumentExtensions) {
  for (const char* name : {"a.pdf", "Report.DOCX", "x.y.webm", ".a.txt"}) EXPECT_TRUE(has_document_extension(name)) << name;
  for (const char* name : {"pdf", ".pdf", "a.pdf.", "a.exe", "a."}) EXPECT_FALSE(has_document_extension(name)) << name;
  EXPECT_TRUE(chat_file_opens_as_document("a.png", 2));
  EXPECT_FALSE(chat_file_opens_as_document("a.png", 1));
}

TEST(ChatTextsTest, QuoteTextsCollapseWhiteSpaceAndEndInAnEllipsis) {
  EXPECT_EQ(quote_text("  a \tb\n"), "a b");
  EXPECT_EQ(quote_text(" \u00A0\u3000 "), "");
  EXPECT_EQ(quote_text(""), "");
  EXPECT_EQ(quote_text("x\u001Cy"), "x y");

  const std::string five_hundred(500, 'q');
  EXPECT_EQ(quote_text(five_hundred), five_hundred);
  EXPECT_EQ(quote_text(five_hundred + "r"), std::string(499, 'q') + "\u2026");
  // Characters, not bytes, are counted.
  std::string hangul;
  for (int i = 0; i < 501; ++i) hangul += "\uD55C";
  std::string cut;
  for (int i = 0; i < 499; ++i) cut += "\uD55C";
  EXPECT_EQ(quote_text(hangul), cut + "\u2026");
  // A space left by the joining as the 499th character goes before the "…".
  EXPECT_EQ(quote_text(std::string(498, 'w') + "   " + std::string(10, 'z')), std::string(498, 'w') + "\u2026");
}

TEST(ChatTextsTest, LabelsKeepEachPartOnOneLine) {
  EXPECT_EQ(join_label("", {"ab", "c d"}),
            "a\u2060b\u00A0\u00B7 c\u2060\u00A0\u2060d");
  EXPECT_EQ(join_label("Head", {}), "Head");
  // A grapheme of several code points stays whole.
  EXPECT_EQ(join_label("H", {"e\u0301x"}), "H\u00A0\u00B7 e\u0301\u2060x");
}

}  // namespace
}  // namespace tavrin::client_protocol
