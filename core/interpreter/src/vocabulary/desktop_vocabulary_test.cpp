#include "core/interpreter/src/vocabulary/desktop_vocabulary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "core/base/json_text.h"
#include "core/interpreter/src/vocabulary/vocabulary_document.h"

namespace tavrin::interpreter::vocabulary {
namespace {

TEST(DesktopVocabulary, ParsesWithItsFigures) {
  const std::string_view text = desktop_vocabulary_text();
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  auto parsed = parse_document(text);
  ASSERT_TRUE(parsed) << parsed.error();
  const VocabularyDocument& document = **parsed;
  EXPECT_EQ(document.identity, identity_digest(text).substr(0, 16));
  EXPECT_EQ(document.actions.size(), 56u);
  EXPECT_EQ(document.atoms.size(), 40u);
  EXPECT_EQ(document.style.size(), 55u);
  EXPECT_EQ(document.system_actions.size(), 97u);
  EXPECT_EQ(document.sources.heads.size(), 22u);
  std::size_t fields = 0;
  for (const auto& [head, names] : document.sources.heads) fields += names.size();
  EXPECT_EQ(fields, 203u);
  std::size_t motion_kinds = 0;
  for (const auto& kind : document.motion_kinds) motion_kinds += kind ? 1 : 0;
  EXPECT_EQ(motion_kinds, 27u);

  std::size_t props = 0;
  std::size_t required = 0;
  for (const auto& [name, atom] : document.atoms) {
    props += atom.props.size();
    for (const auto& [prop_name, prop] : atom.props) required += prop.required ? 1 : 0;
  }
  EXPECT_EQ(props, 640u);
  EXPECT_EQ(required, 407u);

  const AtomDeclaration& page = *document.atoms.find("agent_page");
  EXPECT_EQ(page.props.size(), 348u);
  std::set<std::string> optional;
  for (const auto& [name, prop] : page.props) {
    if (!prop.required) optional.insert(name);
  }
  EXPECT_EQ(optional, (std::set<std::string>{"control_path", "control_values", "hero_parallax"}));
  EXPECT_TRUE(document.atoms.find("chat_search_calendar")->props.empty());
  EXPECT_TRUE(document.atoms.find("system_sheet")->props.empty());

  // Only request_permission has a declared exemption and only server_action read-only names.
  for (const auto& [name, action] : document.actions) {
    if (name == "request_permission") {
      ASSERT_TRUE(action.gesture.exemption);
      EXPECT_EQ(action.gesture.exemption->param, "kind");
    } else if (name == "server_action") {
      ASSERT_TRUE(action.gesture.exemption);
      EXPECT_EQ(action.gesture.exemption->param, "name");
      EXPECT_EQ(action.gesture.exemption->values.size(), 5u);
    } else {
      EXPECT_FALSE(action.gesture.exemption) << name;
    }
  }

  const auto& operators = document.enum_group(EnumGroupId::ExpressionOperator).names();
  ASSERT_EQ(operators.size(), 15u);
  EXPECT_EQ(operators.front(), "*");
  EXPECT_EQ(operators.back(), "??");
  EXPECT_EQ(document.message_argument_types,
            (std::vector<MessageArgumentType>{MessageArgumentType::Plural, MessageArgumentType::Select}));
  EXPECT_TRUE(document.node_prop_index.find("nested_nav")->find("destinations"));
  EXPECT_TRUE(*document.node_prop_index.find("nested_nav")->find("destinations"));
}

// Members the reader drops still follow the document's form: onboarding_step
// keeps its order and every entry names only the desktop platform.
TEST(DesktopVocabulary, UnreadMembersKeepTheirForm) {
  auto root = json::parse(desktop_vocabulary_text());
  ASSERT_TRUE(root);
  const auto* steps = root->get("enums")->get("onboarding_step")->as_array();
  ASSERT_NE(steps, nullptr);
  std::vector<std::string> names;
  for (const auto& step : *steps) names.emplace_back(*step.as_str());
  const auto at = [&](std::string_view name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
  EXPECT_EQ(at("vesk"), at("model_training_consent") + 1);
  EXPECT_EQ(at("character_name"), at("vesk") + 1);

  for (const char* section : {"actions", "atoms", "system_actions"}) {
    for (const auto& member : *root->get(section)->as_object()) {
      const auto* platforms = member.value.get("platforms");
      ASSERT_NE(platforms, nullptr) << member.key;
      EXPECT_EQ(json::to_text(*platforms), R"(["desktop"])") << member.key;
    }
  }
  for (const auto& head : *root->get("sources")->get("heads")->as_object()) {
    for (const auto& field : *head.value.as_object()) {
      EXPECT_EQ(json::to_text(*field.value.get("platforms")), R"(["desktop"])") << head.key << "." << field.key;
    }
  }
  for (const char c : desktop_vocabulary_text()) ASSERT_LT(static_cast<unsigned char>(c), 0x80);
}

}  // namespace
}  // namespace tavrin::interpreter::vocabulary
