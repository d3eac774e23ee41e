#include "core/client-protocol/account_files.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/client-protocol/testing/temp_dir.h"
#include "core/runtime/testing/runtime_fixture.h"

namespace tavrin::client_protocol::client_runtime {
namespace {

namespace fs = std::filesystem;

TEST(AccountFilesTest, LaysOutTheAccountFolderAndKeepsOddIdsInMemory) {
  runtime::testing::TestRuntime test;
  testing::TempDir dir;
  std::vector<std::string> observed;
  auto observer = [&observed](std::string path) { observed.push_back(std::move(path)); };

  auto files = test.run(AccountFiles::open(dir.path(), "abc", observer));
  ASSERT_TRUE(files.folder.has_value());
  EXPECT_EQ(*files.folder, dir.path() / "accounts" / "mfrgg");
  EXPECT_TRUE(fs::is_directory(dir.path() / "accounts" / "mfrgg" / "cache"));
  EXPECT_EQ(observed, (std::vector<std::string>{(dir.path() / "accounts" / "mfrgg" / "cache").string()}));
  test.run(files.records->set("r", json::JsonValue::from_number(1)));
  test.run(files.values->set("v", json::JsonValue::from_number(2)));
  EXPECT_TRUE(fs::exists(dir.path() / "accounts" / "mfrgg" / "records.json"));
  EXPECT_TRUE(fs::exists(dir.path() / "accounts" / "mfrgg" / "cache" / "values.json"));
  // Opened again (the folder exists): the observer is told again, the
  // values are back.
  auto again = test.run(AccountFiles::open(dir.path(), "abc", observer));
  EXPECT_EQ(observed.size(), 2U);
  EXPECT_TRUE(again.values->get("v").has_value());

  // Ids that name no folder: memory-only stores, nothing on disk.
  for (const char* id : {"a.b", ""}) {
    auto memory = test.run(AccountFiles::open(dir.path() / "other", id, observer));
    EXPECT_FALSE(memory.folder.has_value()) << id;
    test.run(memory.values->set("v", json::JsonValue::from_number(3)));
    EXPECT_FALSE(fs::exists(dir.path() / "other")) << id;
  }

  // A file standing where the cache folder goes: the account still opens,
  // its values store starts empty.
  fs::create_directories(dir.path() / "accounts" / "mfrggza");
  std::ofstream(dir.path() / "accounts" / "mfrggza" / "cache") << "x";
  auto blocked = test.run(AccountFiles::open(dir.path(), "abcd", observer));
  ASSERT_TRUE(blocked.folder.has_value());
  EXPECT_FALSE(blocked.values->get("v").has_value());
  EXPECT_EQ(observed.size(), 2U);
}

}  // namespace
}  // namespace tavrin::client_protocol::client_runtime
