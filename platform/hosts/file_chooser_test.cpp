// File dialogs: the scripted chooser of the headless host answers in the
// caller's time; the window host's GtkFileChooserNative (its own dialog
// under Xvfb, no portal) answers through its response signal, remembers the
// folder per client id, filters by the offered patterns and adds a save's
// default extension.

#include "platform/hosts/file_chooser.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/hosts/testing/main_loop.h"

namespace tavrin::platform::hosts {
namespace {

using Paths = std::vector<std::filesystem::path>;
using Kind = FileChooserRequest::Kind;

TEST(ScriptedFileChooser, AnswersInOrder_RemembersFolders_AndClosesAsCancelled) {
  ScriptedFileChooser chooser;
  std::vector<Paths> answers;
  auto record = [&](Paths p) { answers.push_back(std::move(p)); };
  int stood = 0;
  (void)chooser.raise({Kind::OpenFiles, true, "*.txt", "", "", "docs"}, record, [&] { ++stood; });
  (void)chooser.raise({Kind::Save, false, "", "notes", "txt", "docs"}, record);
  EXPECT_EQ(stood, 1);
  ASSERT_EQ(chooser.standing().size(), 2u);
  EXPECT_EQ(chooser.standing()[0].opened_in, std::nullopt);

  ASSERT_TRUE(chooser.answer({"/data/a/one.txt", "/data/a/two.txt"}));
  ASSERT_TRUE(chooser.answer({"/data/b/notes"}));  // the default extension is added
  EXPECT_EQ(answers, (std::vector<Paths>{{"/data/a/one.txt", "/data/a/two.txt"}, {"/data/b/notes.txt"}}));
  EXPECT_FALSE(chooser.answer({"/x"}));

  // The next dialog of the client opens where the last answer was.
  auto standing = chooser.raise({Kind::OpenFolder, false, "", "", "", "docs"}, record);
  EXPECT_EQ(chooser.standing()[0].opened_in, std::filesystem::path("/data/b"));
  standing->close();
  standing->close();  // a second close changes nothing
  EXPECT_EQ(answers.back(), Paths{});
  EXPECT_EQ(answers.size(), 3u);
  EXPECT_TRUE(chooser.standing().empty());
  EXPECT_EQ(chooser.last_folders().folder("docs"), std::filesystem::path("/data/b"));  // a cancel keeps it
}

TEST(ScriptedFileChooser, DefaultExtension_OnlyForNamesWithout) {
  const struct {
    const char* chosen;
    const char* extension;
    const char* expected;
  } cases[] = {
      {"/d/notes", "txt", "/d/notes.txt"},
      {"/d/notes", ".txt", "/d/notes.txt"},
      {"/d/notes.md", "txt", "/d/notes.md"},
      {"/d/notes", "", "/d/notes"},
      {"/d/", "txt", "/d/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(with_default_extension(c.chosen, c.extension), std::filesystem::path(c.expected)) << c.chosen;
  }
}

// The file chooser dialog GTK shows for the native one, once it is up.
GtkFileChooser* shown_dialog() {
  GList* windows = gtk_window_list_toplevels();
  GtkFileChooser* found = nullptr;
  for (GList* w = windows; w; w = w->next) {
    if (GTK_IS_FILE_CHOOSER_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data))) {
      found = GTK_FILE_CHOOSER(w->data);
    }
  }
  g_list_free(windows);
  return found;
}

bool shows_folder(GtkFileChooser* dialog, const std::filesystem::path& dir) {
  gchar* folder = gtk_file_chooser_get_current_folder(dialog);
  const bool there = folder && dir == folder;
  g_free(folder);
  return there;
}

TEST(WindowFileChooser, PicksFilesThroughTheDialog_AndOpensInTheLastFolderNextTime) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
  ::unsetenv("GTK_USE_PORTAL");
  const auto dir = std::filesystem::temp_directory_path() / ("platform-chooser-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir / "inner");
  for (const char* name : {"a.txt", "b.txt", "c.png"}) std::ofstream(dir / name) << name;

  GtkWidget* parent = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_show(parent);
  WindowFileChooser chooser(GTK_WINDOW(parent));
  std::optional<Paths> answer;
  auto standing = chooser.raise({Kind::OpenFiles, true, "*.txt;*.md", "", "", "docs"}, [&](Paths p) { answer = p; });
  GtkFileChooser* dialog = nullptr;
  ASSERT_TRUE(testing::pump_until([&] { return (dialog = shown_dialog()) != nullptr; }));
  // The offered patterns are the one filter.
  GSList* filters = gtk_file_chooser_list_filters(dialog);
  ASSERT_EQ(g_slist_length(filters), 1u);
  EXPECT_STREQ(gtk_file_filter_get_name(GTK_FILE_FILTER(filters->data)), "*.txt;*.md");
  g_slist_free(filters);
  EXPECT_TRUE(gtk_file_chooser_get_select_multiple(dialog));

  auto selected = [&] {
    GSList* names = gtk_file_chooser_get_filenames(dialog);
    const guint n = g_slist_length(names);
    g_slist_free_full(names, g_free);
    return n;
  };
  gtk_file_chooser_select_filename(dialog, (dir / "b.txt").c_str());
  ASSERT_TRUE(testing::pump_until([&] { return selected() == 1; }));
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  ASSERT_TRUE(testing::pump_until([&] { return answer.has_value(); }));
  EXPECT_EQ(*answer, (Paths{dir / "b.txt"}));
  EXPECT_EQ(chooser.last_folders().folder("docs"), dir);

  // The client's next dialog opens in that folder; closing it answers
  // nothing, once.
  int answers = 0;
  std::optional<Paths> second;
  auto again = chooser.raise({Kind::Save, false, "", "draft", "txt", "docs"}, [&](Paths p) {
    second = p;
    ++answers;
  });
  ASSERT_TRUE(testing::pump_until([&] { return (dialog = shown_dialog()) != nullptr; }));
  EXPECT_TRUE(testing::pump_until([&] { return shows_folder(dialog, dir); }));
  again->close();
  again->close();
  EXPECT_EQ(second, Paths{});
  EXPECT_EQ(answers, 1);
  EXPECT_TRUE(testing::pump_until([&] { return shown_dialog() == nullptr; }));

  // A save takes the typed name with the default extension.
  std::optional<Paths> saved;
  auto save = chooser.raise({Kind::Save, false, "", "draft", "txt", "docs"}, [&](Paths p) { saved = p; });
  ASSERT_TRUE(testing::pump_until([&] { return (dialog = shown_dialog()) != nullptr; }));
  ASSERT_TRUE(testing::pump_until([&] { return shows_folder(dialog, dir); }));
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  ASSERT_TRUE(testing::pump_until([&] { return saved.has_value(); }));
  EXPECT_EQ(*saved, Paths{dir / "draft.txt"});

  gtk_widget_destroy(parent);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tavrin::platform::hosts
