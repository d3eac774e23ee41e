#include "core/client-protocol/update_runtime.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <mutex>

#include "core/client-protocol/identifiers.h"
#include "core/client-protocol/os_root_store.h"
#include "core/client-protocol/testing/openssl_signer.h"
#include "core/client-protocol/testing/plain_network.h"
#include "core/client-protocol/testing/temp_dir.h"
#include "core/runtime/testing/runtime_fixture.h"
#include "tests/loopback/loopback_peers.h"

namespace tavrin::client_protocol::update {
namespace {

namespace loopback = tests::loopback;
using testing::OpensslSigner;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

class FixedRandom final : public RandomSource {
 public:
  void fill(std::span<std::uint8_t> buffer) override {
    for (auto& byte : buffer) byte = 7;
  }
};

class UpdateRuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto backend = loopback::start_backend("127.0.0.43");
    ASSERT_TRUE(backend.has_value()) << backend.error().message;
    backend_.emplace(std::move(*backend));
    auto network = client_protocol::testing::plain_network();
    ASSERT_TRUE(network.has_value());
    network_ = *network;
    origin_ = "http://" + backend_->authority();

    // The running install: "current" names build 119.
    root_ = dir_.path() / "install";
    write_text(root_ / "tavrin-119" / "build", "119\n");
    ASSERT_EQ(::symlink("tavrin-119", (root_ / "current").c_str()), 0);
    // The package of build 120, written by the zip tool.
    const auto source = dir_.path() / "src";
    write_text(source / "Tavrin" / "build", "120\n");
    write_text(source / "Tavrin" / "TavrinWindows", std::string(300'000, 'p'));
    package_path_ = dir_.path() / "tavrin-120.zip";
    ASSERT_TRUE(testing::run_program(
        {"env", "-C", source.string(), "zip", "-q", "-0", "-r", package_path_.string(), "Tavrin"}));
    package_ = read_text(package_path_);
  }

  void upload(const std::string& name, const std::string& bytes) {
    HttpRequest request;
    request.method = HttpMethod::post;
    request.url = origin_ + "/_test/update_file?name=" + name;
    request.body = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
    call(std::move(request));
  }
  void plan_cut(const std::string& name, std::size_t after) {
    HttpRequest request;
    request.url = origin_ + "/_test/update_cut?name=" + name + "&after=" + std::to_string(after);
    call(std::move(request));
  }
  void call(HttpRequest request) {
    auto network = network_;
    auto sent = rt_.run(network->send(std::move(request), BodyBound{"test", 1 << 20}));
    ASSERT_TRUE(sent.has_value() && sent->head.status == 200);
  }

  std::string signed_feed(int serial, const std::string& digest) {
    const std::string payload =
        R"({"serial":)" + std::to_string(serial) + R"(,"issued_at":1700000000,"bundle":{"url":")" + origin_ +
        R"(/updates/package","sha256":")" + digest + R"(","size":)" + std::to_string(package_.size()) +
        R"(},"channel":"prod","platform":"windows","processor":"x64","build":"120","version":"1.2.0.120",)"
        R"("minimum_os":"10.0.0.0","notes":{"en":["Faster start"]}})";
    return OpensslSigner::envelope(payload, {signer_.sign(1, "tavrin-update-feed-v1\n" + payload)});
  }

  std::shared_ptr<UpdateRuntime> open_updater() {
    UpdateConfig config;
    config.data_folder = dir_.path() / "data";
    config.program_folder = root_ / "current";
    config.trusted_keys_json = signer_.keys_json({0, 1});
    config.feed_url = origin_ + "/updates/feed";
    config.client.build = "119";
    config.client.os_version = {10, 0, 19045, 0};
    config.client.download_origin = origin_;
    auto opened = UpdateRuntime::open(std::move(config), network_, std::make_shared<FixedRandom>(), rt_.handle(),
                                      [this](const UpdateState& state) {
                                        std::lock_guard lock(mutex_);
                                        states_.push_back(state);
                                      });
    EXPECT_TRUE(opened.has_value());
    return opened ? *opened : nullptr;
  }

  // Waits until the updater's state has the given number.
  static void wait_for(const std::shared_ptr<UpdateRuntime>& updater, std::size_t number) {
    runtime::testing::spin_until([&] { return updater->state().index() == number; });
  }
  std::string failure_name(const std::shared_ptr<UpdateRuntime>& updater) {
    const auto state = updater->state();
    const auto* failed = std::get_if<state::Failed>(&state);
    return failed != nullptr ? failed->failure.name : "";
  }

  TempDir dir_;
  OpensslSigner signer_{2};
  std::optional<loopback::PeerProcess> backend_;
  std::shared_ptr<Network> network_;
  std::string origin_;
  std::filesystem::path root_;
  std::filesystem::path package_path_;
  std::string package_;
  std::mutex mutex_;
  std::vector<UpdateState> states_;
  // Last, so that it ends first: no task outlives what it reaches.
  runtime::testing::TestRuntime rt_;
};

TEST_F(UpdateRuntimeTest, ChecksDownloadsRestartsAfterACutAndInstallsBesideTheRunningBuild) {
  const std::string digest = sha256_hex(package_);
  upload("package", package_);
  // First a feed whose digest does not match the package.
  upload("feed", signed_feed(7, std::string(64, 'a')));
  auto updater = open_updater();  // the first check runs at once
  ASSERT_TRUE(updater);
  wait_for(updater, 7);
  EXPECT_EQ(failure_name(updater), "bundle_digest");
  const auto staged = dir_.path() / "data" / "update" / "staged";
  EXPECT_EQ(read_text(dir_.path() / "data" / "update" / "serial"), "7");
  EXPECT_TRUE(testing::names_in(staged).empty());  // the ".part" file went

  // The right feed; the first download is cut after 100,000 bytes.
  upload("feed", signed_feed(8, digest));
  plan_cut("package", 100'000);
  updater->check();
  runtime::testing::spin_until([&] { return failure_name(updater) == "bundle_unreachable"; });
  EXPECT_TRUE(testing::names_in(staged).empty());

  // The next check downloads it again from the start, with progress.
  {
    std::lock_guard lock(mutex_);
    states_.clear();
  }
  updater->check();
  wait_for(updater, 5);
  // States reach the listener through their own task, after the updater has
  // taken them: wait until the staged state has arrived there too.
  runtime::testing::spin_until([&] {
    std::lock_guard lock(mutex_);
    return !states_.empty() && std::holds_alternative<state::Staged>(states_.back());
  });
  EXPECT_EQ(read_text(staged / "tavrin-120.zip"), package_);
  EXPECT_EQ(read_text(dir_.path() / "data" / "update" / "serial"), "8");
  {
    std::lock_guard lock(mutex_);
    std::uint64_t last = 0;
    int progress = 0;
    for (const auto& state : states_) {
      if (const auto* fetching = std::get_if<state::Fetching>(&state)) {
        EXPECT_GE(fetching->received, last);
        EXPECT_EQ(fetching->expected, package_.size());
        last = fetching->received;
        ++progress;
      }
    }
    EXPECT_GE(progress, 1);
    EXPECT_EQ(std::get<state::Staged>(states_.back()).offer.notes, std::vector<std::string>{"Faster start"});
  }

  // Two hours and a second later an unattended install is refused; an
  // attended one is taken and unpacks build 120 beside build 119.
  rt_.clock->advance(std::chrono::seconds(7201));
  EXPECT_EQ(updater->request_install(true), 3);
  EXPECT_EQ(updater->state().index(), 5u);
  EXPECT_EQ(updater->request_install(false), 0);
  EXPECT_EQ(updater->request_install(false), 2);
  runtime::testing::spin_until([&] { return std::filesystem::exists(root_ / "tavrin-120"); });
  runtime::testing::spin_until([&] { return updater->switch_at_exit(); });
  EXPECT_EQ(std::filesystem::read_symlink(root_ / "current"), "tavrin-120");
  EXPECT_EQ(read_text(root_ / "current" / "build"), "120\n");
  EXPECT_EQ(read_text(root_ / "tavrin-119" / "build"), "119\n");
  updater->close();
}

TEST_F(UpdateRuntimeTest, KeysAndFeedRefusals) {
  UpdateConfig config;
  config.data_folder = dir_.path() / "data";
  config.trusted_keys_json = signer_.keys_json({0, 0});
  EXPECT_FALSE(UpdateRuntime::open(config, network_, std::make_shared<FixedRandom>(), rt_.handle(), {}).has_value());
  config.trusted_keys_json = signer_.keys_json({0});
  EXPECT_FALSE(UpdateRuntime::open(config, network_, std::make_shared<FixedRandom>(), rt_.handle(), {}).has_value());

  // No feed: unreachable; a feed signed by an unknown key: signature.
  auto updater = open_updater();
  ASSERT_TRUE(updater);
  runtime::testing::spin_until([&] { return failure_name(updater) == "feed_unreachable"; });
  OpensslSigner stranger(1);
  const std::string payload = R"({"serial":1})";
  upload("feed", OpensslSigner::envelope(payload, {stranger.sign(0, "tavrin-update-feed-v1\n" + payload)}));
  updater->check();
  runtime::testing::spin_until([&] { return failure_name(updater) == "signature"; });
  upload("feed", std::string(65'537, ' '));
  updater->check();
  runtime::testing::spin_until([&] { return failure_name(updater) == "feed_size"; });
  updater->close();
}

}  // namespace
}  // namespace tavrin::client_protocol::update
