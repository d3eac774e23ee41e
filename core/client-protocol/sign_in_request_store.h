#pragma once

// The one open sign-in request of this device: a request the user approves
// on another device, redeemed here for a login session once it matured.
// `SignInRequestStore` keeps it as the device-only secret
// "client-protocol.sign_in_request.<environment>" so that a waiting sign-in
// survives a restart, publishes what the screens show on a watch, follows the
// backend's state of the request in background refreshes, and forgets the
// request when it is redeemed, cancelled or ended by the backend.
//
// Stored record: compact JSON {"request_id", "request_token", "wait_text"}.
// The request token is a secret: it goes only into the bodies of the cancel
// and redeem routes and the token header of the refresh, and prints as
// "<redacted>".
//
// Shared by the client runtime, the sign-in capabilities and the background
// tasks; any thread. One mutex guards the store state; it is held for the
// secrets store's calls and the watch sends, never across an exchange with
// the backend, so receivers see the views in the order of the changes.

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/expected.h"
#include "core/client-protocol/device_secrets_port.h"
#include "core/client-protocol/login_answers.h"
#include "core/client-protocol/session_client.h"
#include "core/client-protocol/session_controller.h"
#include "core/client-protocol/tasks.h"
#include "core/runtime/async.h"
#include "core/runtime/runtime.h"
#include "core/runtime/watch.h"

namespace tavrin::client_protocol {

struct SignInRequest {
  std::string request_id;
  std::string request_token;
  std::string wait_text;  // empty when the backend gave none

  friend bool operator==(const SignInRequest&, const SignInRequest&) = default;
};
std::ostream& operator<<(std::ostream& out, const SignInRequest& request);

// What the screens show.
struct SignInRequestView {
  enum class Kind : std::uint8_t { none, waiting, closed };
  Kind kind = Kind::none;
  std::string wait_text;
  // Matured or redeemed: ready to redeem.
  bool ready = false;

  friend bool operator==(const SignInRequestView&, const SignInRequestView&) = default;
};

// "client-protocol.sign_in_request." and the environment's name.
[[nodiscard]] std::string sign_in_request_item_name(EnvironmentIndex environment);
[[nodiscard]] std::vector<std::uint8_t> sign_in_request_record(const SignInRequest& request);
// A stored record: "request_id" non-empty of ASCII letters, digits and "-";
// "request_token" a text; "wait_text" a text, else empty.
[[nodiscard]] std::optional<SignInRequest> read_sign_in_request_record(std::span<const std::uint8_t> bytes);

// The failure of adopting a request that could not be stored ("storage").
struct SignInStoreFailure {
  std::string code = "storage";
};

class SignInRequestStore : public std::enable_shared_from_this<SignInRequestStore> {
 public:
  struct Settings {
    SessionClient client;
    SessionController controller;
    std::shared_ptr<const DeviceOnlySecretsPort> secrets;
    EnvironmentIndex environment = EnvironmentIndex::prod;
  };
  struct Created {
    std::shared_ptr<SignInRequestStore> store;
    // The background tasks (session follower, first refresh); they end when
    // the caller aborts this set.
    Tasks tasks;
  };

  // Loads the stored request and starts the session follower and a refresh
  // on `runtime`.
  [[nodiscard]] static Created create(Settings settings, const runtime::RuntimeHandle& runtime);

  [[nodiscard]] runtime::WatchReceiver<SignInRequestView> watch() const;
  // The pending request and its state; none when none is pending. Loads the
  // stored request first while it has not been read.
  [[nodiscard]] std::optional<std::pair<SignInRequest, SignInRequestState>> current();
  // Stores a just-opened request and makes it the pending one (state pending),
  // replacing any other. When it cannot be stored it is cancelled at the
  // backend and the store stays as it was.
  [[nodiscard]] runtime::Async<Expected<void, SignInStoreFailure>> adopt(SignInRequest request);
  // The pending request with that id takes the state; otherwise nothing.
  void note_request_state(const SignInRequest& request, SignInRequestState state);
  // The pending request with that id is forgotten (its record deleted); the
  // store becomes closed when `closed`, else holds nothing.
  void finish(std::string_view request_id, bool closed);
  // Closed becomes none; any other state stays.
  void acknowledge_closed();
  // One refresh pass: reads the pending request's state at the backend and
  // notes it, or ends the request when the backend ended it.
  [[nodiscard]] runtime::Async<void> refresh();

  explicit SignInRequestStore(Settings settings);

 private:
  enum class Held : std::uint8_t { none, pending, closed };
  void load_locked();
  void publish_locked();
  static runtime::Async<void> follow_session(std::weak_ptr<SignInRequestStore> store,
                                             runtime::WatchReceiver<SessionController::UserState> users);

  const Settings settings_;
  const std::string item_name_;
  runtime::WatchSender<SignInRequestView> view_;
  std::mutex mutex_;
  // Guarded by mutex_.
  Held held_ = Held::none;
  SignInRequest request_;
  SignInRequestState state_ = SignInRequestState::pending;
  bool loaded_ = false;
};

}  // namespace tavrin::client_protocol
