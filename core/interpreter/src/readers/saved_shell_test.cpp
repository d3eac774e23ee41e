#include "core/interpreter/src/readers/saved_shell.h"

#include <gtest/gtest.h>

#include "core/base/json_text.h"

namespace tavrin::interpreter {
namespace {

using shell::SavedRoute;
using shell::SavedTabRun;

json::JsonObject params(std::string_view text) { return *json::parse(text)->as_object(); }

TEST(SavedShell, WritesAndReadsBack) {
  EXPECT_EQ(SavedShell{}.to_json_text(), R"({"version":1})");
  EXPECT_EQ(SavedShell::from_json_text(R"({"version":1})"), SavedShell{});

  SavedShell shell;
  shell.selected_tab = "chats";
  shell.drawer_open = true;
  EXPECT_EQ(shell.to_json_text(), R"({"version":1,"selected_tab":"chats","drawer_open":true})");

  SavedTabRun run{"chats", SavedRoute{"home", params(R"({"z":1,"a":[true]})")},
                  {SavedRoute{"room", params(R"({"id":"r1"})")}, SavedRoute{"info", params("{}")}}};
  shell.tab_runs = {run, SavedTabRun{"me", std::nullopt, {}}};
  const std::string text = shell.to_json_text();
  EXPECT_EQ(text,
            R"({"version":1,"selected_tab":"chats","tab_runs":[{"tab":"chats","drawer_root":{"route":"home",)"
            R"("params":{"z":1,"a":[true]}},"pane":[{"route":"room","params":{"id":"r1"}},{"route":"info",)"
            R"("params":{}}]},{"tab":"me"}],"drawer_open":true})");
  auto again = SavedShell::from_json_text(text);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, shell);
  EXPECT_EQ(again->to_json_text(), text);
}

TEST(SavedShell, ReadingTable) {
  const std::pair<std::string, bool> cases[] = {
      {R"({"version":2})", false},
      {R"({"version":"1"})", false},
      {R"({"version":1.5})", false},
      {R"({})", false},
      {R"([])", false},
      {R"({"version":1)", false},
      {R"({"version":1.0})", true},
      {R"({"version":1,"zoom":3})", true},
      {R"({"version":1,"drawer_open":"yes"})", false},
      {R"({"version":1,"drawer_open":false})", true},
      {R"({"version":1,"selected_tab":7})", false},
      {R"({"version":1,"tab_runs":{}})", false},
      {R"({"version":1,"tab_runs":[]})", true},
      // One unreadable run refuses the whole record.
      {R"({"version":1,"tab_runs":[{"tab":"a"},{"tab":"b","pane":[{"route":"x","params":{}},{"route":"y","params":[]}]}]})", false},
      {R"({"version":1,"tab_runs":[{"pane":[]}]})", false},
      {R"({"version":1,"tab_runs":[{"tab":"a","drawer_root":{"route":"x"}}]})", false},
      {R"({"version":1,"tab_runs":[{"tab":"a","pane":[],"extra":1}]})", true},
  };
  for (const auto& [text, reads] : cases) EXPECT_EQ(SavedShell::from_json_text(text).has_value(), reads) << text;
  auto closed = SavedShell::from_json_text(R"({"version":1,"drawer_open":false})");
  ASSERT_TRUE(closed);
  EXPECT_FALSE(closed->drawer_open);
  // An empty pane reads as empty and is written back without "pane".
  auto empty_pane = SavedShell::from_json_text(R"({"version":1,"tab_runs":[{"tab":"a","pane":[]}]})");
  ASSERT_TRUE(empty_pane);
  EXPECT_EQ(empty_pane->to_json_text(), R"({"version":1,"tab_runs":[{"tab":"a"}]})");
}

}  // namespace
}  // namespace tavrin::interpreter
