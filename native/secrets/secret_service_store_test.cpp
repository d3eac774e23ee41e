// Runs inside a private session bus with an unlocked gnome-keyring (the
// with-keyring wrapper of this folder), and checks the items with the
// keyring's own command line tool as an outside witness.

#include "native/secrets/secret_service_store.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "native/secrets/secrets_test_support.h"

extern char** environ;

namespace tavrin::secrets {
namespace {

namespace fs = std::filesystem;
using testing::LogCapture;
using testing::TemporaryFolder;

SecretBytes bytes_of(std::string_view text) { return SecretBytes::from_text(text); }

// Runs `secret-tool` with the arguments and answers its standard output, or
// none when it exits with a failure.
std::optional<std::string> secret_tool(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "secret-tool");
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
  pid_t child = 0;
  const int spawned = ::posix_spawnp(&child, "secret-tool", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_ends[1]);
  std::string output;
  char buffer[256];
  for (ssize_t n; (n = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) output.append(buffer, n);
  ::close(pipe_ends[0]);
  if (spawned != 0) return std::nullopt;
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return output;
}

class SecretServiceStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LogCapture capture;
    port_ = open_device_only_secrets(data_.path());
    const std::string log = capture.finish();
    ASSERT_EQ(port_->kind(), StoreKind::secret_service) << "no unlocked keyring answered: " << log;
    ASSERT_NE(log.find("tavrin native device_only_secrets store=secret_service\n"), std::string::npos) << log;
  }

  std::vector<std::string> item_attributes(std::string_view name) const {
    return {"xdg:schema", std::string(kSecretSchema), "folder", data_.path() + "/device-only-secrets", "name",
            secret_file_name(name)};
  }

  TemporaryFolder data_;
  std::shared_ptr<const DeviceOnlySecretsPort> port_;
};

TEST_F(SecretServiceStoreTest, ValuesComeBackAsWrittenAndNothingLandsInTheDataFolder) {
  const std::vector<std::uint8_t> large(70000, 0x5A);
  struct Case {
    std::string name;
    std::vector<std::uint8_t> value;
  };
  const std::vector<Case> cases = {
      {"ab", {'x'}},
      {"login_session", {0, 1, 0, 2, 0xFF}},
      {"\xED\x95\x9C\xEA\xB8\x80 key", {}},
      {"", {'e'}},
      {"large", large},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(port_->write(c.name, SecretBytes(std::span(c.value))));
    auto read = port_->read(c.name);
    ASSERT_TRUE(read) << read.error().message;
    ASSERT_TRUE(read->has_value());
    EXPECT_TRUE(std::equal((*read)->bytes().begin(), (*read)->bytes().end(), c.value.begin(), c.value.end()));
  }
  EXPECT_TRUE(fs::is_empty(data_.path()));
}

TEST_F(SecretServiceStoreTest, TheKeyringHoldsTheItemAndForgetsItOnRemove) {
  ASSERT_TRUE(port_->write("ab", bytes_of("kept by the keyring")));
  std::vector<std::string> lookup = {"lookup"};
  for (std::string& part : item_attributes("ab")) lookup.push_back(part);
  EXPECT_EQ(secret_tool(lookup), "kept by the keyring");

  ASSERT_TRUE(port_->write("ab", bytes_of("replaced")));
  EXPECT_EQ(secret_tool(lookup), "replaced");
  EXPECT_EQ(**port_->read("ab"), bytes_of("replaced"));

  ASSERT_TRUE(port_->remove("ab"));
  EXPECT_EQ(secret_tool(lookup), std::nullopt);
  EXPECT_FALSE(port_->read("ab")->has_value());
  EXPECT_TRUE(port_->remove("ab")) << "removing what is not there is done";
}

TEST_F(SecretServiceStoreTest, AMissingSecretIsNone) {
  auto read = port_->read("never_written");
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_FALSE(read->has_value());
  DeviceOnlySecretsReader reader(port_);
  EXPECT_FALSE(reader.read("never_written").has_value());
}

TEST_F(SecretServiceStoreTest, EachDataFolderKeepsItsOwnSecrets) {
  TemporaryFolder other_data;
  auto other = open_device_only_secrets(other_data.path());
  ASSERT_EQ(other->kind(), StoreKind::secret_service);
  ASSERT_TRUE(port_->write("same_name", bytes_of("first")));
  EXPECT_FALSE(other->read("same_name")->has_value());
  ASSERT_TRUE(other->write("same_name", bytes_of("second")));
  EXPECT_EQ(**port_->read("same_name"), bytes_of("first"));
  ASSERT_TRUE(other->remove("same_name"));
  EXPECT_EQ(**port_->read("same_name"), bytes_of("first"));
}

TEST_F(SecretServiceStoreTest, ThreadsShareOnePort) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t) {
    threads.emplace_back([port = port_, t] {
      const std::string name = "thread_" + std::to_string(t);
      for (int i = 0; i < 10; ++i) {
        const std::string value = name + "_" + std::to_string(i);
        ASSERT_TRUE(port->write(name, SecretBytes::from_text(value)));
        auto read = port->read(name);
        ASSERT_TRUE(read && read->has_value());
        EXPECT_EQ(**read, SecretBytes::from_text(value));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
}

}  // namespace
}  // namespace tavrin::secrets
