#pragma once

// The client runtime: the backend client's long-lived core, one per core
// session, built by the app core at start and held as a `RuntimeHandle`. It
// keeps the current account runtime and the watches that publish it, the
// account session record that ties the signed-in account to the backend
// session, the host facts the driver needs, and the session driver with the
// session room as its host.
//
// Locks nest only in this order: the session lock, then the host lock, then
// the session room's lock or the current-account watch's lock. No lock is held
// across a network wait.
//
// Any thread: every operation. `RuntimeHandle::start` needs the core's runtime.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/client-protocol/account_event.h"
#include "core/client-protocol/active_environment.h"
#include "core/client-protocol/authorized_sender.h"
#include "core/client-protocol/call_session_handle.h"
#include "core/client-protocol/device_secrets_port.h"
#include "core/client-protocol/host_model.h"
#include "core/client-protocol/http_request.h"
#include "core/client-protocol/http_transport.h"
#include "core/client-protocol/mirror_session.h"
#include "core/client-protocol/random_source.h"
#include "core/client-protocol/session_driver.h"
#include "core/client-protocol/tasks.h"
#include "core/runtime/async_mutex.h"
#include "core/runtime/clock.h"
#include "core/runtime/runtime.h"
#include "core/runtime/watch.h"

namespace tavrin::client_protocol {
class Authorization;
class Telemetry;
class ScopeServices;
class StreamAuthorizer;
class ActionTransport;
}

namespace tavrin::client_protocol::client_runtime {

struct SessionAnswer;
struct AccountParts;
class ScreenDataTarget;
class SessionRoom;
class RoomConnector;
class CallEntrySoundCell;

// The chat mirror store as the runtime uses it: the local chat mirrors of
// the accounts, one folder each.
class ChatMirrorStore {
 public:
  virtual ~ChatMirrorStore() = default;
  // Removes the mirror of every account but `account_id` (of every account
  // when none is given). Failures are ignored. Blocks: the runtime calls it
  // on the blocking pool.
  virtual void keep_only(const std::optional<std::string>& account_id) = 0;
};

// The client identity the session request sends.
struct ClientIdentity {
  std::string platform = "windows";
  std::string app_version;
  std::string app_build;
};

// What the account's backend requests need.
struct AccountRequestContext {
  std::shared_ptr<ActiveEnvironment> environment;
  std::shared_ptr<AuthorizedSender> sender;
  std::shared_ptr<RandomSource> random;
  std::shared_ptr<const LocaleSource> locale;
  std::uint64_t device_memory_bytes = 0;
  ClientIdentity identity;
  // The account document's fetch and the profile submissions of the account
  // scope. None: the scope's fetches are refused, and it keeps what was
  // stored and what answers bring.
  std::shared_ptr<ScopeServices> scope_services;
  // The account's event stream requests, authorized for the account. With
  // an environment, the opening builds the account's stream client over
  // them; none: the account gets no pushed items.
  std::shared_ptr<StreamAuthorizer> stream_authorizer;
  // How the account's actions reach the backend. None: no action client.
  std::shared_ptr<ActionTransport> action_transport;
  // The account's authorization. With an environment, the opening builds
  // the account's API transport over it, bound to the account's scope.
  std::shared_ptr<const Authorization> authorization;
};

// Notices the account's host listener gets: 38 screen usable, 39 app active,
// 40 present, 41 app locked, 42 hold, 43 calendar changed.
enum class HostNotice : std::uint8_t {
  screen_usable = 38,
  app_active = 39,
  present = 40,
  app_locked = 41,
  hold = 42,
  calendar_changed = 43,
};

// The receivers an account runtime hands the session's results to. Empty
// functions drop what they are given.
struct AccountReceivers {
  // A session answer was applied: its account part goes to the scope, its
  // room to the chat mirror session, its values to the session values.
  std::function<void(std::shared_ptr<const SessionAnswer>)> session_answer;
  // The account scope is asked for a pass.
  std::function<void()> pass_requested;
  // A host notice with its flag byte.
  std::function<void(HostNotice, bool)> host_notice;
};

// The runtime of the signed-in account: the account id, the request
// context, the readiness watch, its task set, the receivers the opener gives
// it and what the account's opening built (files, stored scope state, the
// event distribution's seats and outlets, the chat file caches).
// TODO: the account's scope executor, chat mirror session, relations,
// pictures, attachment stores and followers join the opening's parts as
// they are built.
class AccountRuntime {
 public:
  AccountRuntime(std::string account_id, AccountRequestContext context, AccountReceivers receivers = {},
                 std::shared_ptr<const AccountParts> parts = nullptr);

  [[nodiscard]] const std::string& account_id() const { return account_id_; }
  [[nodiscard]] const AccountRequestContext& context() const { return context_; }
  [[nodiscard]] const AccountReceivers& receivers() const { return receivers_; }
  [[nodiscard]] const Tasks& tasks() const { return tasks_; }
  // What the account's opening built; none for an account made without it.
  [[nodiscard]] const std::shared_ptr<const AccountParts>& parts() const { return parts_; }

  // Readiness: whether the account scope reports the account able to begin
  // a backend session.
  void set_ready(bool ready) { ready_.send(ready); }
  // Closes when the account runtime goes.
  [[nodiscard]] runtime::WatchReceiver<bool> watch_ready() const { return ready_.subscribe(); }

 private:
  std::string account_id_;
  AccountRequestContext context_;
  AccountReceivers receivers_;
  std::shared_ptr<const AccountParts> parts_;
  Tasks tasks_;
  runtime::WatchSender<bool> ready_{false};
};

using SharedAccount = std::shared_ptr<AccountRuntime>;

// 255 none, else a deletion under way, done or failed.
inline constexpr std::uint8_t kNoAccountDeletion = 255;

// One call entry of the app core: three bytes.
struct CallEntry {
  std::uint8_t first = 0;
  std::uint8_t second = 0;
  std::uint8_t third = 0;
};
// The call-demand flag of a list: forced, or an entry whose third byte is 1,
// or an entry whose first byte is 0 and third byte 255.
[[nodiscard]] bool call_demand(const std::vector<CallEntry>& entries, bool forced);
// The byte the call session gets: 0 when forced; otherwise, from the last
// entry backwards, the second byte of the first entry whose second byte is
// not 2, where an entry with first byte 1 and second byte 2 stops the search
// with 2; 2 when no entry decides.
[[nodiscard]] std::uint8_t call_entry_byte(const std::vector<CallEntry>& entries, bool forced);

// What the runtime is built with.
struct RuntimeConfig {
  // The application's data folder; the client folder is its
  // "client-protocol" folder.
  std::string data_folder;
  std::shared_ptr<RandomSource> random;
  // The running build, compared with a session answer's minimum build.
  std::string client_build;
  // Where telemetry events go; none drops them.
  std::shared_ptr<Telemetry> telemetry;
  // Joins the call room. None: every connect fails.
  std::shared_ptr<RoomConnector> room_connector;
  // The call session's machine (the call audio path's); none keeps the
  // session at rest.
  std::shared_ptr<call_session::CallSessionMachine> call_machine;
  // The 16-byte value of a caption's time (see `CallSessionHandle`).
  call_session::CallSessionHandle::CaptionValuePort caption_value;
  // Where the accounts' changed screen-data keys go. None drops them.
  std::shared_ptr<ScreenDataTarget> screen_data_target;
  // Told the path of each account's cache folder once it exists.
  std::function<void(std::string)> folder_observer;
  // What the backend requests of an account opened by settling need. None:
  // an empty context (no requests can be made).
  std::function<AccountRequestContext(const std::string& account_id)> account_context;
  // The host's idle-time query: the user's idle seconds, or none when not
  // known. Called under the host lock; it must not call back into the
  // runtime. None: never known.
  std::function<std::optional<double>()> idle_seconds;
  // The network port: told each reachability byte.
  std::function<void(std::uint8_t)> network_port;
  // The runtime's own requests (the call entry sound): the transport and the
  // environment whose API origin they go to. None: the sound is never
  // fetched.
  std::shared_ptr<HttpTransport> http;
  std::shared_ptr<ActiveEnvironment> environment;
  // The device-only secrets of this device (the login session, the sign-in
  // requests). None: nothing is kept between runs.
  std::shared_ptr<const DeviceOnlySecretsPort> device_secrets;
  // The local chat mirrors; settling keeps only the wanted account's. None:
  // there are no mirrors to prune.
  std::shared_ptr<ChatMirrorStore> chat_mirrors;
  // The app core's runtime listener: a tag byte and a value byte (tag 5:
  // the stop phase 0 to 4 at core shutdown). None drops the messages.
  std::function<void(std::uint8_t tag, std::uint8_t value)> listener;
  // Flushes the pending telemetry and completes once the flush is written.
  // None: nothing to flush.
  std::function<runtime::Async<void>()> flush_telemetry;
  // Where each account's chat mirror session hands the chat sync inputs
  // (pushed chat and room events, revisions, screen changes, the opening);
  // called on the session's thread. None drops them.
  std::function<void(const std::string& account_id, MirrorSessionInput)> chat_sync;
};

// The listener tag of the stop phases.
inline constexpr std::uint8_t kListenerStopPhase = 5;

// The account the signed-in state wants: not yet known, none (nobody is
// signed in) or an account id.
struct WantedAccount {
  enum class Kind : std::uint8_t { unknown = 0, none = 1, account = 2 };
  Kind kind = Kind::unknown;
  std::string account_id;
  [[nodiscard]] static WantedAccount nobody() { return WantedAccount{Kind::none, {}}; }
  [[nodiscard]] static WantedAccount of(std::string id) { return WantedAccount{Kind::account, std::move(id)}; }
  friend bool operator==(const WantedAccount&, const WantedAccount&) = default;
};

// The record of the account session.
struct SessionRecordNone {};
struct SessionRecordWaiting {
  std::uint64_t generation = 0;
  SharedAccount account;
  // The waiting task, aborted when the record is dropped.
  std::unique_ptr<runtime::AbortOnDrop> waiter;
};
struct SessionRecordBegun {
  SharedAccount account;
};
struct SessionRecordDeferred {
  SharedAccount account;
};
using SessionRecord = std::variant<SessionRecordNone, SessionRecordWaiting, SessionRecordBegun, SessionRecordDeferred>;

// The shared record of the runtime.
class RuntimeShared : public std::enable_shared_from_this<RuntimeShared> {
 public:
  RuntimeShared(RuntimeConfig config, runtime::RuntimeHandle runtime);

  [[nodiscard]] const std::string& client_folder() const { return client_folder_; }
  [[nodiscard]] const RuntimeConfig& config() const { return config_; }
  [[nodiscard]] const runtime::RuntimeHandle& runtime() const { return runtime_; }

  // The current account runtime, or none.
  [[nodiscard]] SharedAccount current_account() const;
  // Installs an account runtime: brings its host listener up to date, hands
  // it to the session room and publishes it.
  void set_current_account(SharedAccount account);
  // Clears the current account (the account was closed).
  void clear_current_account();
  // Clears the session record (aborting a waiting task) and ends the session.
  void end_session();
  // Starts the account session of `account` (see `RuntimeHandle`).
  void begin_session(const SharedAccount& account);

  // The app-locked flag; a change is told to the current account.
  void set_app_locked(bool locked);
  [[nodiscard]] bool app_locked() const;
  void set_call_demand(bool demand);

  // Applies a screen fact (every host method of the app core).
  void tell_host(const ScreenFacts& facts) { apply_host_fact(host_fact::Screen{facts}); }
  // Applies one host fact under the host lock: the model's step, its effects
  // (an idle query is answered and applied at once), then the notices of the
  // changed derived values to the current account, a flush of the telemetry
  // uploader when the screen stops being usable, and the rest watch.
  void apply_host_fact(const HostFact& fact);
  // A copy of the host model (tests and logs).
  [[nodiscard]] HostState host_state() const;
  // While the occupancy holds an object, the runtime is not at rest.
  void set_occupancy(std::shared_ptr<const void> occupant);
  [[nodiscard]] runtime::WatchReceiver<bool> watch_rest() const { return rest_.subscribe(); }
  // Told when the screen stops being usable: the pending telemetry is
  // flushed.
  void set_telemetry_flush(std::function<void()> flush);
  // Tells the current account the calendar changed (notice 43).
  void calendar_changed() const;

  void set_account_deletion(std::uint8_t state);

  // Hands an account event to the call session: a resync and the call events
  // become its inputs; other events are ignored.
  void submit_call_event(const AccountEvent& event) const { call_session_->submit_event(event); }
  [[nodiscard]] const std::shared_ptr<call_session::CallSessionHandle>& call_session() const {
    return call_session_;
  }
  // The sound the call session plays when a call is entered.
  [[nodiscard]] const std::shared_ptr<CallEntrySoundCell>& call_entry_sound() const { return entry_sound_; }

  [[nodiscard]] runtime::WatchReceiver<SharedAccount> watch_current_account() const {
    return current_account_.subscribe();
  }
  [[nodiscard]] runtime::WatchReceiver<std::uint8_t> watch_account_deletion() const {
    return account_deletion_.subscribe();
  }
  // The wanted account; the wanted-account follower settles the open
  // account runtime to it.
  void set_wanted_account(WantedAccount wanted) { wanted_account_.send(std::move(wanted)); }
  [[nodiscard]] runtime::WatchReceiver<WantedAccount> watch_wanted_account() const {
    return wanted_account_.subscribe();
  }
  // Held across a whole settle, close or deletion step.
  [[nodiscard]] const runtime::AsyncMutex& transition_lock() const { return transition_lock_; }
  // The flag handed to each account opening.
  void set_opening_flag(bool flag);
  [[nodiscard]] runtime::WatchReceiver<session::SessionStatus> watch_session_status() const;
  [[nodiscard]] const session::DriverInbox& driver_inbox() const;
  [[nodiscard]] std::shared_ptr<SessionRoom> session_room() const { return room_; }

  // The session record's state (tests and logs): 0 none, 1 waiting, 2 begun,
  // 3 deferred.
  [[nodiscard]] std::size_t session_record_kind() const;

  // The stop at core shutdown: cancels the host timers, ends the call
  // session, winds down the current account's tasks and seats (the account
  // stays current and its scope gets no close input), ends the session,
  // flushes the pending telemetry and shuts down the runtime's own tasks,
  // telling the listener the phases 0 to 4 on the way. Returns the number of
  // the account's withdrawals left unsettled.
  [[nodiscard]] static runtime::Async<std::uint64_t> stop(std::shared_ptr<RuntimeShared> shared);
  // Tells the app core's runtime listener one message.
  void notify_listener(std::uint8_t tag, std::uint8_t value) const;

  // Records one telemetry event with the wall clock of the runtime.
  void record_event(const std::string& name, const std::vector<std::pair<std::string, std::string>>& fields) const;

 private:
  friend class RuntimeHandle;
  friend runtime::Async<std::uint64_t> close_current_account(std::shared_ptr<RuntimeShared> shared,
                                                            std::uint8_t reason);
  friend runtime::Async<void> settle_account(std::shared_ptr<RuntimeShared> shared);
  friend class AccountDeletion;
  void send_begin_locked(const SharedAccount& account);
  // A begun session ends: the call session its end and closing pass, the
  // driver its end input. Under the session lock.
  void end_begun_session_locked();
  static runtime::Async<void> wait_until_ready(std::weak_ptr<RuntimeShared> self, SharedAccount account,
                                               std::uint64_t generation);
  void apply_and_tell_locked(const HostFact& fact);
  void apply_host_fact_locked(const HostFact& fact, const SharedAccount& account);
  void run_host_effect_locked(const HostEffect& effect, const SharedAccount& account);
  void publish_rest_locked();
  static runtime::Async<void> host_timer(std::weak_ptr<RuntimeShared> self, runtime::Clock::time_point deadline,
                                         std::uint8_t id, std::uint64_t generation);

  RuntimeConfig config_;
  runtime::RuntimeHandle runtime_;
  std::string client_folder_;
  Tasks tasks_;

  runtime::WatchSender<SharedAccount> current_account_{nullptr};
  runtime::WatchSender<std::uint8_t> account_deletion_{kNoAccountDeletion};
  runtime::WatchSender<WantedAccount> wanted_account_{WantedAccount{}};
  runtime::AsyncMutex transition_lock_;

  mutable std::mutex session_mutex_;
  SessionRecord session_record_;
  std::uint64_t session_generation_ = 0;
  bool opening_flag_ = false;  // guarded by session_mutex_

  mutable std::mutex host_mutex_;
  HostState host_;
  struct TimerSlot {
    std::uint64_t generation = 0;
    std::optional<runtime::AbortHandle> task;
  };
  std::array<TimerSlot, 3> timers_;
  std::uint64_t timer_generation_ = 0;
  std::shared_ptr<const void> occupant_;
  std::function<void()> telemetry_flush_;
  bool app_locked_ = false;
  bool call_demand_ = false;
  runtime::WatchSender<bool> rest_{false};

  std::shared_ptr<SessionRoom> room_;
  std::optional<session::DriverHandle> driver_;
  std::shared_ptr<call_session::CallSessionHandle> call_session_;
  std::shared_ptr<CallEntrySoundCell> entry_sound_;
};

// What the app core holds.
class RuntimeHandle {
 public:
  // Builds the runtime on `runtime` and starts its session driver.
  [[nodiscard]] static std::shared_ptr<RuntimeHandle> start(RuntimeConfig config,
                                                            const runtime::RuntimeHandle& runtime);

  [[nodiscard]] const std::shared_ptr<RuntimeShared>& shared() const { return shared_; }

  // Starts the account session of `account` when it is the current account
  // and no session is recorded: deferred while an account deletion state is
  // set; otherwise begun at once when the account is ready, else once it
  // reports ready.
  void session_started(const SharedAccount& account);
  // Ends the account session when it is `account`'s.
  void session_ended(const SharedAccount& account);
  // Stores the app-locked flag; a change is told to the current account.
  void set_app_locked(bool locked) { shared_->set_app_locked(locked); }
  // Sets the call-demand flag and tells the driver.
  void set_call_entries(const std::vector<CallEntry>& entries, bool forced);
  // Applies any host fact (the host's sleep step uses it for `Sleep`).
  void tell_fact(const HostFact& fact) { shared_->apply_host_fact(fact); }
  // The network path changed: its identifier and reachability byte (0 not
  // reachable; 1 and 2 reachable).
  void network_path_changed(std::int64_t path, std::uint8_t reachability) {
    shared_->apply_host_fact(host_fact::NetworkPath{path, reachability});
  }
  // The machine woke: `Wake`, then the calendar notice.
  void did_wake() {
    shared_->apply_host_fact(host_fact::Wake{});
    shared_->calendar_changed();
  }
  void calendar_changed() { shared_->calendar_changed(); }
  // The login session was reset: the driver starts over.
  void restart_session();
  // The backend refused this build.
  void build_refused();

  [[nodiscard]] runtime::WatchReceiver<SharedAccount> watch_root_state() const {
    return shared_->watch_current_account();
  }
  [[nodiscard]] runtime::WatchReceiver<std::uint8_t> watch_account_deletion() const {
    return shared_->watch_account_deletion();
  }
  [[nodiscard]] runtime::WatchReceiver<session::SessionStatus> watch_session_status() const {
    return shared_->watch_session_status();
  }

 private:
  explicit RuntimeHandle(std::shared_ptr<RuntimeShared> shared) : shared_(std::move(shared)) {}
  std::shared_ptr<RuntimeShared> shared_;
};

}  // namespace tavrin::client_protocol::client_runtime
