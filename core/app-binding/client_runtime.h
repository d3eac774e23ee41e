#pragma once

// The client runtime's handle as the app core and the binding read it: who is
// signed in, the account runtime it carries (its root state), the session
// and its flags, two device values and its orderly stop. It holds the backend
// client's runtime (session driver, session room, account session record),
// which the composition builds, and forwards the host facts it is told.
// TODO: the account runtimes the backend client opens on sign-in replace this
// record's root state and login state; until the sign-in side opens them this
// handle holds no account, nobody signs in and its stop has nothing to settle.
//
// Any thread.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/app-binding/client_runtime_fwd.h"
#include "core/runtime/async.h"
#include "core/runtime/watch.h"

namespace tavrin::client_protocol {
class Telemetry;
}  // namespace tavrin::client_protocol
namespace tavrin::client_protocol::storage {
class KeyedValues;
}  // namespace tavrin::client_protocol::storage
namespace tavrin::client_protocol::client_runtime {
class RuntimeHandle;
}  // namespace tavrin::client_protocol::client_runtime

namespace tavrin::app_binding {

// The account state's entry: none, the session, or a step text.
struct AccountEntryNone {
  friend bool operator==(const AccountEntryNone&, const AccountEntryNone&) = default;
};
struct AccountEntrySession {
  friend bool operator==(const AccountEntrySession&, const AccountEntrySession&) = default;
};
using AccountEntry = std::variant<AccountEntryNone, AccountEntrySession, std::string>;

struct AccountStateRecord {
  // 0 read, 1 the last reading failed, other: unreadable.
  std::uint8_t entry_kind = 0;
  AccountEntry entry;
  std::vector<std::string> listed_entries;
  std::optional<std::string> market;
  bool desktop_not_allowed = false;
};

struct AgentTurnRecord {
  bool first = false;
  bool second = false;
  std::uint64_t counter = 0;
};

// One open account runtime (an account scope).
class AccountRuntime {
 public:
  AccountRuntime(std::uint64_t scope_number, AccountStateRecord state, std::string account_id = {})
      : scope_number_(scope_number),
        account_id_(std::move(account_id)),
        account_state_(std::move(state)),
        agent_turn_(std::nullopt) {}
  [[nodiscard]] std::uint64_t scope_number() const { return scope_number_; }
  // The account's id, compared byte for byte.
  [[nodiscard]] const std::string& account_id() const { return account_id_; }
  runtime::WatchSender<AccountStateRecord>& account_state() { return account_state_; }
  runtime::WatchSender<std::optional<AgentTurnRecord>>& agent_turn() { return agent_turn_; }

 private:
  std::uint64_t scope_number_;
  std::string account_id_;
  runtime::WatchSender<AccountStateRecord> account_state_;
  runtime::WatchSender<std::optional<AgentTurnRecord>> agent_turn_;
};

// The client runtime's root state: the current account runtime, or none.
using RootState = std::shared_ptr<AccountRuntime>;

// The started client runtime's handle.
class ClientRuntime {
 public:
  ClientRuntime();
  runtime::WatchSender<LoginState>& login() { return login_; }
  // The root state: the account runtime the client runtime carries now, none
  // while it carries no account. Its publisher is the runtime itself.
  runtime::WatchSender<RootState>& root_state() { return root_state_; }
  [[nodiscard]] runtime::WatchReceiver<RootState> watch_root_state() const { return root_state_.subscribe(); }
  runtime::WatchSender<std::uint8_t>& session() { return session_; }
  runtime::WatchSender<std::uint8_t>& one_flag() { return one_flag_; }

  // The device values ("device.json" of the client folder), set once by the
  // composition; an empty store kept in memory until then.
  void attach_device_values(std::shared_ptr<const client_protocol::storage::KeyedValues> values);
  [[nodiscard]] std::shared_ptr<const client_protocol::storage::KeyedValues> device_values() const;
  // The device value `window.pane_width`.
  [[nodiscard]] std::optional<double> pane_width() const;
  // Stores the width in the device values at once; the work returned saves
  // them.
  [[nodiscard]] runtime::Async<void> set_pane_width(double width);
  void set_app_locked(bool locked);
  [[nodiscard]] bool app_locked() const;
  // The orderly stop: the number of chat withdrawals still unsettled.
  runtime::Async<std::uint64_t> stop();

  // The backend client's runtime, set once by the composition.
  void attach(std::shared_ptr<client_protocol::client_runtime::RuntimeHandle> backend);
  [[nodiscard]] std::shared_ptr<client_protocol::client_runtime::RuntimeHandle> backend() const;
  // The telemetry queue the backend client records into, set once by the
  // composition; none while no backend client runs.
  void attach_telemetry(std::shared_ptr<client_protocol::Telemetry> telemetry);
  [[nodiscard]] std::shared_ptr<client_protocol::Telemetry> telemetry() const;

 private:
  std::shared_ptr<client_protocol::client_runtime::RuntimeHandle> backend_;
  std::shared_ptr<client_protocol::Telemetry> telemetry_;
  runtime::WatchSender<LoginState> login_;
  runtime::WatchSender<RootState> root_state_;
  runtime::WatchSender<std::uint8_t> session_;
  runtime::WatchSender<std::uint8_t> one_flag_;
  mutable std::mutex mutex_;
  std::shared_ptr<const client_protocol::storage::KeyedValues> device_values_;
  bool app_locked_ = false;
};

}  // namespace tavrin::app_binding
