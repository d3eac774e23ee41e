#include "core/interpreter/src/compile/chunk_document.h"

#include <gtest/gtest.h>

#include "core/base/json_text.h"

namespace tavrin::interpreter::chunk {
namespace {

using json::JsonObject;
using json::JsonValue;

TEST(ChunkDocumentRead, FormsAndFaults) {
  struct Case {
    std::string text;
    std::optional<std::string> fault;
  };
  const std::vector<Case> cases = {
      {"[]", "not a JSON object"},
      {R"({"screens": []})", "screens must be an object"},
      {R"({"components": 1})", "components must be an object"},
      {R"({"strings": {"ok": "x", "title": 3}})", "chunk strings title: 3 is not a string"},
      {R"({"strings": 5, "navigation": {}})", std::nullopt},
      {R"({})", std::nullopt},
  };
  for (const auto& c : cases) {
    auto read = read_document(c.text);
    if (c.fault) {
      ASSERT_FALSE(read.has_value()) << c.text;
      EXPECT_EQ(read.error().describe(), *c.fault);
    } else {
      ASSERT_TRUE(read.has_value()) << c.text;
      EXPECT_TRUE(read->strings.empty());
      EXPECT_EQ(read->screens.as_object()->size(), 0u);
    }
  }
  auto empty = read_document("");
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(empty.error().describe().rfind("not a JSON object: ", 0), 0u);

  auto full = read_document(R"({"tokens": {"a": 1}, "strings": {"k": "v"}, "screens": {"s": {}}, "navigation": {"x": 1}})");
  ASSERT_TRUE(full.has_value());
  EXPECT_EQ(full->strings, (std::vector<std::pair<std::string, std::string>>{{"k", "v"}}));
  ASSERT_EQ(full->sections.size(), 2u);
  EXPECT_EQ(full->sections[0].key, "tokens");
  EXPECT_EQ(full->sections[1].key, "navigation");
}

TEST(ChunkDocumentMerge, ObjectsMergeAndEverythingElseConflicts) {
  const auto sections = [](std::string_view text) { return read_document(text).value().sections; };
  JsonObject combined;
  ASSERT_TRUE(merge_sections(combined, "a", sections(R"({"navigation": {"tabs": {"home": {}}, "title": "T"}})"), {}));
  ASSERT_TRUE(merge_sections(combined, "b", sections(R"({"navigation": {"tabs": {"chat": {}}}, "tokens": {}})"), {}));
  EXPECT_EQ(json::to_text(JsonValue::from_object(combined)),
            R"({"navigation":{"tabs":{"home":{},"chat":{}},"title":"T"},"tokens":{}})");

  auto same_text = merge_sections(combined, "c", sections(R"({"navigation": {"title": "T"}})"), {});
  EXPECT_EQ(same_text.error(), "chunks disagree at navigation.title");
  auto list = merge_sections(combined, "d", sections(R"({"other": 1, "tokens": []})"), {});
  EXPECT_EQ(list.error(), "chunks disagree at tokens");
  // Members merged before the conflict stay.
  EXPECT_NE(combined.get("other"), nullptr);

  const SectionExpander refuse = [](const JsonValue&) -> Expected<JsonValue, std::string> {
    return tl::unexpected(std::string("unknown motion $m"));
  };
  EXPECT_EQ(merge_sections(combined, "e", sections(R"({"stage_objects": {}})"), refuse).error(),
            "chunk e: unknown motion $m");
  EXPECT_TRUE(merge_sections(combined, "f", sections(R"({"plain": {}})"), refuse).has_value());
}

}  // namespace
}  // namespace tavrin::interpreter::chunk

namespace tavrin::interpreter::chunk {
namespace {

TEST(LazyChunkAccess, ReadsOnceAndCompilesComponentsOnFirstUse) {
  auto text = std::make_shared<const std::string>(
      R"({"navigation":{"tabs":{}},"components":{"card":{"tree":{"type":"stack"}},"broken":{"props":{}}}})");
  int expansions = 0;
  LazyChunk chunk("c1", text, [&](const JsonValue& value) -> Expected<JsonValue, std::string> {
    ++expansions;
    return value;
  });
  EXPECT_EQ(chunk.failure(), nullptr);
  ASSERT_TRUE(chunk.section("navigation").has_value());
  EXPECT_TRUE(chunk.section("navigation")->has_value());
  EXPECT_FALSE(chunk.section("missing")->has_value());
  auto card = chunk.entry("card");
  ASSERT_TRUE(card.has_value() && card->has_value());
  auto again = chunk.entry("card");
  EXPECT_EQ(**again, **card);  // the same shared declaration
  EXPECT_EQ(expansions, 3);    // two section reads, one component compile
  auto broken = chunk.entry("broken");
  ASSERT_FALSE(broken.has_value());
  EXPECT_EQ(broken.error()->describe(), "chunk c1: component broken schema mismatch: component declaration has no tree");
  EXPECT_FALSE(chunk.entry("none")->has_value());

  LazyChunk bad("c2", std::make_shared<const std::string>("[]"));
  ASSERT_NE(bad.failure(), nullptr);
  EXPECT_EQ(bad.failure()->describe(), "chunk c2: not a JSON object");
  EXPECT_EQ(bad.entry("card").error()->describe(), "chunk c2: not a JSON object");
}

}  // namespace
}  // namespace tavrin::interpreter::chunk
