#include "core/interpreter/src/readers/secure_nodes.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "core/base/json_text.h"

namespace tavrin::interpreter::definitions {
namespace {

json::JsonObject props(std::string_view text) { return *json::parse(text)->as_object(); }

TEST(SecureMark, LiteralPropsOfTextInputs) {
  const std::pair<std::string, std::string> marked[] = {
      {"text_input", R"({"secure": true})"},
      {"text_input", R"({"content_type": "password"})"},
      {"text_input", R"({"content_type": "credit_card_security_code", "secure": false})"},
      {"text_input", R"({"content_type": "username", "secure": true})"},
  };
  for (const auto& [type, literal] : marked) {
    const json::JsonObject object = props(literal);
    EXPECT_EQ(secure_mark(type, &object), kSecureMark) << literal;
  }
  const std::pair<std::string, std::string> unmarked[] = {
      {"text_input", R"({"content_type": "username", "secure": false})"},
      {"text_input", R"({"content_type": "Password"})"},
      {"text_input", R"({"secure": "true"})"},
      {"text_input", R"({})"},
      {"text", R"({"content_type": "password"})"},
  };
  for (const auto& [type, literal] : unmarked) {
    const json::JsonObject object = props(literal);
    EXPECT_EQ(secure_mark(type, &object), 0) << type << " " << literal;
  }
  // A content type given as an expression is no literal: the node has no literal props.
  EXPECT_EQ(secure_mark("text_input", nullptr), 0);
}

struct Node {
  json::JsonObject literal;
  std::vector<std::unique_ptr<Node>> children;
};

struct Screens {
  std::map<std::string, Node, std::less<>> roots;
  const Node* find(std::string_view name) const {
    auto found = roots.find(name);
    return found == roots.end() ? nullptr : &found->second;
  }
};

TEST(ConfirmingNode, FoundAnywhereInTheTree) {
  Screens screens;
  Node& deep = screens.roots["deep"];
  Node* at = &deep;
  for (int i = 0; i < 100000; ++i) {
    at->children.push_back(std::make_unique<Node>());
    at = at->children.back().get();
  }
  at->literal = props(R"({"confirming_action": true})");
  Node& plain = screens.roots["plain"];
  plain.children.push_back(std::make_unique<Node>());
  plain.children.back()->literal = props(R"({"confirming_action": false})");

  auto children_of = [](const Node& node) {
    std::vector<const Node*> out;
    for (const auto& child : node.children) out.push_back(child.get());
    return out;
  };
  auto literal_of = [](const Node& node) { return &node.literal; };
  EXPECT_TRUE((has_confirming_node<Screens, Node>(screens, "deep", children_of, literal_of)));
  EXPECT_FALSE((has_confirming_node<Screens, Node>(screens, "plain", children_of, literal_of)));
  EXPECT_FALSE((has_confirming_node<Screens, Node>(screens, "missing", children_of, literal_of)));

  // Tear the deep chain down without recursing.
  std::vector<std::unique_ptr<Node>> chain;
  for (auto& child : deep.children) chain.push_back(std::move(child));
  while (!chain.empty()) {
    auto node = std::move(chain.back());
    chain.pop_back();
    for (auto& child : node->children) chain.push_back(std::move(child));
  }
}

}  // namespace
}  // namespace tavrin::interpreter::definitions
