#pragma once

// Opening the signed-in account's runtime: the composition root of what
// exists once per account. It opens the account's files, reads the stored
// scope state ("account.state", "account.submissions"), builds the account's
// screen-data announcer, event stream outlet and seats, the chat file caches
// and the chat mirror session's input channel, tells the mirror session the
// account was opened, and starts the account's tasks in a fixed order. It
// never fails: folder and store problems leave memory-only stores and
// folderless caches.
//
// Runs on the core's runtime ("app-binding-runtime"); the only waits are the
// file opening's.

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/client-protocol/account_answer.h"
#include "core/client-protocol/account_distribution.h"
#include "core/client-protocol/account_files.h"
#include "core/client-protocol/account_scope_machine.h"
#include "core/client-protocol/account_session_values.h"
#include "core/client-protocol/action_client.h"
#include "core/client-protocol/client_runtime.h"
#include "core/client-protocol/mirror_session.h"
#include "core/client-protocol/relation_table.h"
#include "core/client-protocol/scope_executor.h"
#include "core/runtime/async.h"
#include "core/runtime/watch.h"

namespace tavrin::client_protocol {
class AccountApiTransport;
}

namespace tavrin::client_protocol::client_runtime {

class RuntimeShared;

// A folder of cached chat files with its byte budget; without a folder it
// keeps nothing on disk but is otherwise the same.
// TODO: the read-write lock and the counting belong to the services that
// fill the caches; they join here when those are built.
struct FolderCache {
  FolderCache(std::optional<std::filesystem::path> folder, std::uint64_t budget)
      : folder(std::move(folder)), budget(budget) {}
  std::optional<std::filesystem::path> folder;
  std::uint64_t budget = 0;
  runtime::WatchSender<std::uint64_t> changes{0};
  std::array<std::atomic<std::uint64_t>, 3> words{};
};

inline constexpr std::uint64_t kChatFilesBudget = 536'870'912;
inline constexpr std::uint64_t kChatAnimationsBudget = 268'435'456;

// The stored scope state as the opening reads it.
struct StoredScope {
  // Taken only when its "user_id" is the account id, byte for byte.
  std::optional<AccountAnswer> answer;
  std::vector<account_scope::Submission> submissions;
};

// Reads "account.state" and "account.submissions" of the values store:
// readable submission items in their order, the others skipped; anything
// but an array gives none.
[[nodiscard]] StoredScope read_stored_scope(const storage::KeyedValues& values, const std::string& account_id);

// What the opening builds beside the account's id and request context.
struct AccountParts {
  AccountFiles files;
  StoredScope stored;
  std::uint64_t serial = 0;
  // The account scope, restored from the values store; its state's phase is
  // the account's readiness. Its events are kept for their receivers.
  std::shared_ptr<ScopeExecutor> scope;
  Tasks scope_tasks;
  std::shared_ptr<runtime::UnboundedReceiver<ScopeEvent>> scope_events;
  std::shared_ptr<ScreenDataChanges> screen_data;
  std::shared_ptr<AccountEventSeat> event_seat;
  std::shared_ptr<WidgetSeat> widget_seat;
  // Where the account's event stream client delivers its items (tests hand
  // items in here too).
  std::optional<runtime::UnboundedSender<StreamItem>> stream_outlet;
  // The account's event stream client and its tasks, when the request
  // context gave an authorizer and an environment. It opens once the
  // account is ready and closes when it no longer is.
  std::shared_ptr<StreamClient> stream_client;
  std::optional<runtime::TaskSet> stream_tasks;
  // The action client and its tasks, when the context gave a transport.
  std::shared_ptr<ActionClient> action_client;
  Tasks action_tasks;
  // The account's API transport, bound to the scope, when the context gave
  // an authorization and an environment.
  std::shared_ptr<AccountApiTransport> transport;
  // The session values: usage and status events, the legal documents.
  std::shared_ptr<AccountValuesHolder> session_values;
  // The relations and the relation table's inputs (the social key, the
  // relations' row changes).
  std::shared_ptr<RelationsHolder> relations;
  std::optional<runtime::UnboundedSender<RelationTableInput>> relation_inputs;
  // The chat mirror session controller, on its own thread.
  std::shared_ptr<MirrorSessionController> mirror_session;
  std::shared_ptr<FolderCache> chat_files;
  std::shared_ptr<FolderCache> chat_animations;
  std::optional<std::filesystem::path> link_preview_images;
};

// The serial the next opening draws (the first opening of a process gets 0).
[[nodiscard]] std::uint64_t next_account_serial();

// Opens the account runtime of `account_id` over the runtime's shared
// state. `flag` is handed on to the mirror session's opening input. Ports
// left empty for a resumed stream and for a pushed account answer go to the
// account scope (a fetch pass; the answer's document); those for the session
// values and the relations go to the account's holders.
[[nodiscard]] runtime::Async<std::shared_ptr<AccountRuntime>> open_account_runtime(
    std::shared_ptr<RuntimeShared> shared, std::string account_id, AccountRequestContext context, bool flag,
    DistributionPorts ports);

}  // namespace tavrin::client_protocol::client_runtime
