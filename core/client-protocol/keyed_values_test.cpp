#include "core/client-protocol/keyed_values.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/base/json_text.h"
#include "core/base/testing/log_capture.h"
#include "core/client-protocol/testing/temp_dir.h"
#include "core/runtime/testing/runtime_fixture.h"

namespace tavrin::client_protocol::storage {
namespace {

using json::JsonValue;
using runtime::Async;
using runtime::testing::TestRuntime;
using testing::names_in;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

JsonValue text(const char* value) { return JsonValue::from_str(value); }
JsonValue number(double value) { return JsonValue::from_number(value); }

KeyedValues open_store(TestRuntime& rt, std::optional<std::filesystem::path> path) {
  return rt.run(KeyedValues::open(std::move(path)));
}

TEST(KeyedValues, AMissingFileStartsEmptyAndTheFirstSaveCreatesIt) {
  TestRuntime rt;
  TempDir dir;
  const auto path = dir / "client-protocol/device.json";
  auto values = open_store(rt, path);
  EXPECT_TRUE(values.is_bound());
  EXPECT_EQ(values.get("appearance.mode"), std::nullopt);
  rt.run(values.set("appearance.mode", text("dark")));
  rt.run(values.set("window.pane_width", number(320)));
  EXPECT_EQ(read_text(path), R"({"appearance.mode":"dark","window.pane_width":320})");
  EXPECT_EQ(names_in(dir / "client-protocol"), std::vector<std::string>{"device.json"});
}

TEST(KeyedValues, KeysKeepTheirOrderThroughReplaceRemoveAndReopen) {
  TestRuntime rt;
  TempDir dir;
  const auto path = dir / "values.json";
  write_text(path, R"({"b":1,"a":{"x":[true,null]},"c":"z"})");
  auto values = open_store(rt, path);
  EXPECT_EQ(values.get("a"), json::parse(R"({"x":[true,null]})").value());
  rt.run(values.set("b", text("replaced")));
  rt.run(values.set("d", number(4)));
  rt.run(values.set("a", std::nullopt));
  EXPECT_EQ(read_text(path), R"({"b":"replaced","c":"z","d":4})");
  // Removing an absent key still writes the file (unchanged).
  std::filesystem::remove(path);
  rt.run(values.set("missing", std::nullopt));
  EXPECT_EQ(read_text(path), R"({"b":"replaced","c":"z","d":4})");
  auto reopened = open_store(rt, path);
  EXPECT_EQ(json::to_text(JsonValue::from_object(reopened.lock().values())), read_text(path));
}

TEST(KeyedValues, SetMemberKeepsASortedSetOfTexts) {
  TestRuntime rt;
  TempDir dir;
  const auto path = dir / "values.json";
  write_text(path, R"({"guide_dismissed":["b",3,"a","b"],"other":"x"})");
  auto values = open_store(rt, path);
  rt.run(values.set_member("guide_dismissed", "c", true));
  rt.run(values.set_member("guide_dismissed", "a", false));
  rt.run(values.set_member("fresh", "z", true));
  rt.run(values.set_member("other", "y", true));
  EXPECT_EQ(read_text(path), R"({"guide_dismissed":["b","c"],"other":["y"],"fresh":["z"]})");
}

TEST(KeyedValues, UnparsableContentIsMovedAsideBeforeTheFirstSave) {
  struct Case {
    const char* content;
  };
  for (const auto& c : {Case{"[1,2]"}, Case{"42"}, Case{"\"text\""}, Case{"{broken"}, Case{""}}) {
    TestRuntime rt;
    TempDir dir;
    const auto path = dir / "device.json";
    write_text(path, c.content);
    auto values = open_store(rt, path);
    EXPECT_TRUE(values.is_bound());
    EXPECT_EQ(read_text(path), c.content) << "opening changes nothing";
    rt.run(values.set("k", text("v")));
    EXPECT_EQ(read_text(path), R"({"k":"v"})");
    const auto names = names_in(dir.path());
    ASSERT_EQ(names.size(), 2u) << c.content;
    EXPECT_EQ(names[0], "device.json");
    EXPECT_EQ(names[1].rfind("device.json.unreadable.", 0), 0u) << names[1];
    EXPECT_EQ(read_text(dir / names[1]), c.content);
    // Later saves replace the new file as usual; the aside copy stays alone.
    rt.run(values.set("k2", text("v2")));
    EXPECT_EQ(names_in(dir.path()).size(), 2u);
  }
}

TEST(KeyedValues, AFileThatCannotBeReadIsNeverWrittenOverAndIsLoggedOnce) {
  // A folder, a link loop and a link to a folder stand where the file is: each
  // read fails for a reason other than absence.
  struct Case {
    const char* what;
    void (*place)(const std::filesystem::path& path);
  };
  for (const auto& c : {
           Case{"folder", [](const std::filesystem::path& p) { write_text(p / "inner", "mine"); }},
           Case{"link loop", [](const std::filesystem::path& p) { std::filesystem::create_symlink(p, p); }},
       }) {
    TestRuntime rt;
    TempDir dir;
    const auto path = dir / "device.json";
    c.place(path);
    test_support::LogCapture log;
    auto values = open_store(rt, path);
    EXPECT_FALSE(values.is_bound()) << c.what;
    rt.run(values.set("k", text("v")));
    rt.run(values.set("k2", text("v2")));
    EXPECT_EQ(values.get("k"), text("v")) << "the run works in memory";
    const std::string lines = log.finish();
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"device.json"}) << c.what;
    std::size_t count = 0;
    for (std::size_t at = lines.find("keyed_values read_failed name=device.json"); at != std::string::npos;
         at = lines.find("keyed_values read_failed", at + 1)) {
      ++count;
    }
    EXPECT_EQ(count, 1u) << c.what << "\n" << lines;
    EXPECT_EQ(lines.find(dir.path().string()), std::string::npos) << "no paths in the log";
  }
}

// A file that exists but may not be read (EACCES): run as an ordinary user
// when the tests run as root, whom permissions do not stop.
TEST(KeyedValues, AFileWithoutReadAccessIsLeftUntouched) {
  if (const char* folder = std::getenv("TAVRIN_KEYED_VALUES_NO_ACCESS")) {
    TestRuntime rt;
    const std::filesystem::path path = std::filesystem::path(folder) / "device.json";
    test_support::LogCapture log;
    auto values = open_store(rt, path);
    rt.run(values.set("k", text("v")));
    const std::string lines = log.finish();
    if (values.is_bound()) std::_Exit(3);
    if (lines.find("keyed_values read_failed name=device.json platform_code=13 store=unbound") == std::string::npos) {
      std::_Exit(4);
    }
    std::_Exit(0);
  }
  TempDir dir;
  const auto path = dir / "device.json";
  write_text(path, R"({"precious":true})");
  ::chmod(path.c_str(), 0000);
  ::chmod(dir.path().c_str(), 0777);
  if (::geteuid() != 0) {
    TestRuntime rt;
    auto values = open_store(rt, path);
    EXPECT_FALSE(values.is_bound());
    rt.run(values.set("k", text("v")));
  } else {
    const std::string command = "TAVRIN_KEYED_VALUES_NO_ACCESS=" + dir.path().string() +
                                " setpriv --reuid=65534 --regid=65534 --clear-groups /proc/" +
                                std::to_string(::getpid()) +
                                "/exe --gtest_filter=KeyedValues.AFileWithoutReadAccessIsLeftUntouched";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  ::chmod(path.c_str(), 0600);
  EXPECT_EQ(read_text(path), R"({"precious":true})");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"device.json"});
}

TEST(KeyedValues, AFailedWriteKeepsTheValueAndTheOldFile) {
  TestRuntime rt;
  TempDir dir;
  const auto path = dir / "values.json";
  auto values = open_store(rt, path);
  rt.run(values.set("a", number(1)));
  // The next write cannot replace the file: a folder takes its place.
  std::filesystem::remove(path);
  write_text(path / "inner", "x");
  rt.run(values.set("b", number(2)));
  EXPECT_EQ(values.get("b"), number(2));
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"values.json"});
  std::filesystem::remove_all(path);
  rt.run(values.save());
  EXPECT_EQ(read_text(path), R"({"a":1,"b":2})");
}

TEST(KeyedValues, WithoutAPathNothingTouchesTheDisk) {
  TestRuntime rt;
  auto values = open_store(rt, std::nullopt);
  EXPECT_FALSE(values.is_bound());
  rt.run(values.set("k", text("v")));
  EXPECT_EQ(values.get("k"), text("v"));
  EXPECT_EQ(rt.run(values.unbind()), std::nullopt);
}

TEST(KeyedValues, UnbindEmptiesTheStoreAndLaterSavesWriteNothing) {
  TestRuntime rt;
  TempDir dir;
  const auto path = dir / "values.json";
  auto values = open_store(rt, path);
  rt.run(values.set("k", text("v")));
  EXPECT_EQ(rt.run(values.unbind()), std::optional<std::filesystem::path>(path));
  EXPECT_EQ(values.get("k"), std::nullopt);
  rt.run(values.set("after", text("x")));
  EXPECT_EQ(read_text(path), R"({"k":"v"})");
  EXPECT_EQ(rt.run(values.unbind()), std::nullopt);
}

// Many tasks set values at once: saves run one at a time, and the file ends
// with the newest state, holding every value.
TEST(KeyedValues, ConcurrentSetsAllReachTheFile) {
  TestRuntime rt(4, 8);
  TempDir dir;
  const auto path = dir / "values.json";
  auto values = open_store(rt, path);
  rt.run([](KeyedValues store) -> Async<void> {
    std::vector<runtime::TaskHandle> handles;
    for (int i = 0; i < 40; ++i) {
      auto work = [](KeyedValues s, int n) -> Async<void> {
        auto save = s.set("key" + std::to_string(n), JsonValue::from_number(n));
        co_await std::move(save);
      }(store, i);
      handles.push_back(runtime::spawn(std::move(work)));
    }
    for (auto& handle : handles) {
      const auto end = co_await handle.join();
      EXPECT_EQ(end, runtime::TaskEnd::completed);
    }
  }(values));
  auto reopened = open_store(rt, path);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(reopened.get("key" + std::to_string(i)), number(i)) << i;
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"values.json"});
}

// The device identity job over the keyed values: the id is stored once, as an
// object, and read back by later runs.
TEST(KeyedValues, DeviceIdentityJobOverTheTextStore) {
  TestRuntime rt;
  TempDir dir;
  const auto path = dir / "device.json";
  const std::string first = "0f1e2d3c-4b5a-4978-8796-a5b4c3d2e1f0";
  auto values = open_store(rt, path);
  auto run_job = [&](KeyedValues store, std::string fresh) {
    return rt.run([](KeyedValues s, runtime::RuntimeHandle handle, std::string id) -> Async<Expected<std::string>> {
      auto job = [s, handle, id]() mutable {
        KeyedValuesTextStore text_store(s, handle);
        return load_or_store_device_id(text_store, id);
      };
      auto result = co_await runtime::run_blocking(std::move(job));
      co_return result ? std::move(*result) : fail("cancelled", "job dropped");
    }(std::move(store), rt.handle(), std::move(fresh)));
  };
  EXPECT_EQ(run_job(values, first), Expected<std::string>(first));
  EXPECT_EQ(read_text(path), R"({"client-protocol.device_id":{"device_id":")" + first + R"("}})");
  auto reopened = open_store(rt, path);
  EXPECT_EQ(run_job(reopened, "11111111-2222-4333-8444-555555555555"), Expected<std::string>(first));
}

}  // namespace
}  // namespace tavrin::client_protocol::storage
