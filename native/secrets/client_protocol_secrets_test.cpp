#include "native/secrets/client_protocol_secrets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/client-protocol/authorization.h"
#include "core/client-protocol/session_controller.h"
#include "core/client-protocol/sign_in_request_store.h"
#include "core/client-protocol/software_confirmation_key_port.h"
#include "core/client-protocol/testing/login_backend_fixture.h"
#include "native/secrets/sealed_file_store.h"
#include "native/secrets/secrets_test_support.h"

namespace tavrin::secrets {
namespace {

namespace cp = client_protocol;
namespace fs = std::filesystem;

// Sign-in over the sealed-file store of a real app data folder: the session
// survives a restart, revoke removes it, and no secret this run made appears
// in the folder or in the log.
class SignInSecretsTest : public cp::testing::LoginBackendTest {
 protected:
  std::shared_ptr<const cp::DeviceOnlySecretsPort> open_store() const {
    return std::make_shared<ClientProtocolSecrets>(
        std::make_shared<SealedFileStore>(secrets_places(data_.path())));
  }

  cp::SessionController controller(std::shared_ptr<const cp::DeviceOnlySecretsPort> store) {
    return make_controller(std::move(store), cp::EnvironmentIndex::local);
  }

  // Every file under the data folder, whole.
  std::vector<std::string> folder_files() const {
    std::vector<std::string> contents;
    for (const auto& entry : fs::recursive_directory_iterator(data_.path())) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      contents.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return contents;
  }

  testing::TemporaryFolder data_;
};

TEST_F(SignInSecretsTest, SecretsStaySealedAndTheSessionOutlivesARestart) {
  testing::LogCapture log;
  std::vector<std::string> secrets;
  auto store = open_store();
  auto first = controller(store);

  const cp::SessionClient client = session_client();
  const cp::LoginAnswer answer = issue_session();
  ASSERT_FALSE(answer.login_session_jwt.empty());
  secrets.push_back(answer.login_session_token);
  secrets.push_back(answer.login_session_jwt);
  first.adopt_login_answer(answer);

  // A rejected bearer makes a refresh, whose tokens are stored too.
  auto rejected = runtime_.run(first.report_rejected_token("Bearer " + answer.login_session_jwt));
  ASSERT_TRUE(rejected.has_value()) << rejected.error();
  secrets.push_back(rejected->substr(7));

  // A waiting sign-in request and a user-confirmation key.
  auto requests = cp::SignInRequestStore::create(
      cp::SignInRequestStore::Settings{client, first, store, cp::EnvironmentIndex::local}, runtime_.handle());
  runtime_.run(requests.tasks.shutdown());
  ASSERT_TRUE(runtime_.run(requests.store->adopt(cp::SignInRequest{"req-1", "request-token-secret-1", ""})));
  secrets.push_back("request-token-secret-1");
  auto port = std::make_shared<cp::SoftwareConfirmationKeyPort>(store);
  auto confirmation = cp::UserConfirmationState::open(cp::UserConfirmationSettings{
      .environment = cp::EnvironmentIndex::local, .port = port, .secrets = store, .events = {}, .reason_text = ""});
  auto key = confirmation->create_key();
  ASSERT_TRUE(key.has_value());
  const std::string key_name(key->representation.begin(), key->representation.end());
  auto private_key = store->read(key_name);
  ASSERT_TRUE(private_key.has_value() && private_key->has_value());
  secrets.emplace_back((*private_key)->begin(), (*private_key)->end());

  // A restart over the same folder finds the refreshed session: its first
  // bearer comes from a refresh with the stored (rotated) token.
  auto second = controller(open_store());
  auto bearer = runtime_.run(second.request_token(std::nullopt));
  ASSERT_TRUE(bearer.has_value()) << bearer.error();
  EXPECT_NE(*bearer, *rejected);
  EXPECT_EQ(stat("refreshes"), 2);
  secrets.push_back(bearer->substr(7));
  const auto user = *second.user_state().borrow();
  ASSERT_TRUE(std::holds_alternative<cp::login_session::SignedIn>(user));

  const std::string logged = log.finish();
  const auto files = folder_files();
  ASSERT_FALSE(files.empty());
  for (const auto& secret : secrets) {
    ASSERT_GE(secret.size(), 16u);
    EXPECT_EQ(logged.find(secret), std::string::npos);
    for (const auto& content : files) {
      EXPECT_EQ(content.find(secret), std::string::npos) << "a secret lies in the clear in the data folder";
    }
  }

  // Sign-out revokes the session and removes it from the store.
  auto revoked = second.sign_out();
  ASSERT_TRUE(revoked.has_value());
  ASSERT_TRUE(revoked->blocking_recv_for(std::chrono::seconds(30)).has_value());
  auto after = store->read(cp::login_session_item_name(cp::EnvironmentIndex::local));
  ASSERT_TRUE(after.has_value());
  EXPECT_FALSE(after->has_value());
  EXPECT_EQ(stat("revokes"), 1);
}

}  // namespace
}  // namespace tavrin::secrets
