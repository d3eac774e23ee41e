#include "core/client-protocol/account_opening.h"

#include "core/client-protocol/account_api_transport.h"
#include "core/client-protocol/account_watchers.h"
#include "core/client-protocol/active_environment.h"
#include "core/client-protocol/keyed_values.h"

namespace tavrin::client_protocol::client_runtime {

namespace {

std::atomic<std::uint64_t> g_account_serial{0};

// The account scope's services when the opener gave none: no fetch and no
// submission is ever answered, so the scope keeps what was stored and what
// answers bring, and its queued edits stay queued. The pending work ends
// with the scope.
class UnservedScope final : public ScopeServices {
 public:
  runtime::Async<Fetched> fetch_account() override {
    co_await runtime::pending();
    co_return Refused{};
  }
  runtime::Async<Expected<std::optional<account_scope::AccountDocument>, account_scope::SubmissionFailure>>
  send_submission(account_scope::Submission) override {
    co_await runtime::pending();
    co_return tl::unexpected(account_scope::SubmissionFailure{});
  }
};

// Opens the account's event stream while the account is ready and closes
// it when it no longer is.
void follow_with_stream(const AccountRuntime& account, bool live) {
  const auto& parts = account.parts();
  if (!parts || !parts->stream_client) return;
  if (live && !parts->stream_client->is_live()) {
    parts->stream_client->submit(stream_input::Open{});
  } else if (!live && parts->stream_client->is_live()) {
    parts->stream_client->close();
  }
}

// Mirrors the scope's published phase into the account's readiness until the
// account or the scope goes.
runtime::Async<void> follow_scope_readiness(std::weak_ptr<AccountRuntime> weak,
                                            runtime::WatchReceiver<AccountScopeState> state) {
  for (;;) {
    const bool live = state.borrow_and_update()->is_live();
    {
      auto account = weak.lock();
      if (!account) co_return;
      account->set_ready(live);
      follow_with_stream(*account, live);
    }
    if (!co_await state.changed()) break;
  }
  if (auto account = weak.lock()) {
    account->set_ready(false);
    follow_with_stream(*account, false);
  }
}

// The API origin of the environment in force.
class EnvironmentOrigin final : public OriginSource {
 public:
  explicit EnvironmentOrigin(std::shared_ptr<ActiveEnvironment> environment)
      : environment_(std::move(environment)) {}
  std::string api_origin() override { return environment_->api_origin(); }

 private:
  std::shared_ptr<ActiveEnvironment> environment_;
};

// Drops every key: the runtime was given no screen-data target.
class DroppingTarget final : public ScreenDataTarget {
 public:
  runtime::Async<void> keys_changed_here(std::vector<std::string>) override { co_return; }
  void keys_changed_by_push(std::vector<std::string>, StreamTicket) override {}
  void all_changed() override {}
};

// The account transport's screen-data listener: the announcer, while it
// exists, announces the keys as changed here.
runtime::Async<void> announce_changed_here(std::weak_ptr<ScreenDataChanges> weak, std::vector<std::string> keys) {
  auto announcer = weak.lock();
  if (!announcer) co_return;
  co_await announcer->announce_local(std::move(keys));
}

std::optional<account_scope::Submission> read_submission(const json::JsonValue& item) {
  if (!item.is_object()) return std::nullopt;
  const json::JsonValue* kind = item.get("kind");
  const json::JsonValue* target = item.get("target");
  const json::JsonValue* value = item.get("value");
  const auto kind_text = kind == nullptr ? std::nullopt : kind->as_str();
  const auto target_text = target == nullptr ? std::nullopt : target->as_str();
  const auto value_text = value == nullptr ? std::nullopt : value->as_str();
  if (!kind_text || !target_text || !value_text) return std::nullopt;
  for (const auto candidate : {account_scope::SubmissionKind::display_name, account_scope::SubmissionKind::birthday,
                               account_scope::SubmissionKind::character_name}) {
    if (*kind_text == account_scope::submission_kind_name(candidate)) {
      return account_scope::Submission{std::string(*value_text), std::string(*target_text), candidate};
    }
  }
  return std::nullopt;
}

}  // namespace

std::uint64_t next_account_serial() { return g_account_serial.fetch_add(1); }

StoredScope read_stored_scope(const storage::KeyedValues& values, const std::string& account_id) {
  StoredScope out;
  if (const auto state = values.get("account.state")) {
    if (auto answer = AccountAnswer::from_json(&*state)) {
      const json::JsonValue* user_id = answer->document.get("user_id");
      const auto user_text = user_id == nullptr ? std::nullopt : user_id->as_str();
      if (user_text && *user_text == account_id) out.answer = std::move(*answer);
    }
  }
  if (const auto stored = values.get("account.submissions")) {
    if (const auto* items = stored->as_array()) {
      for (const auto& item : *items) {
        if (auto submission = read_submission(item)) out.submissions.push_back(std::move(*submission));
      }
    }
  }
  return out;
}

runtime::Async<std::shared_ptr<AccountRuntime>> open_account_runtime(std::shared_ptr<RuntimeShared> shared,
                                                                     std::string account_id,
                                                                     AccountRequestContext context, bool flag,
                                                                     DistributionPorts ports) {
  auto parts = std::make_shared<AccountParts>();
  // The announcer first: its outlets are filled once what they reach exists.
  std::shared_ptr<ScreenDataTarget> target = shared->config().screen_data_target;
  if (!target) target = std::make_shared<DroppingTarget>();
  parts->screen_data = std::make_shared<ScreenDataChanges>(std::move(target));

  std::filesystem::path client_folder = shared->client_folder();
  auto observer = shared->config().folder_observer;
  parts->files = co_await AccountFiles::open(std::move(client_folder), account_id, std::move(observer));
  parts->stored = read_stored_scope(*parts->files.values, account_id);

  // The scope, restored from the values store; it runs its effects in a task
  // set of its own and starts last, below.
  auto [scope_events_sender, scope_events_receiver] = runtime::unbounded_channel<ScopeEvent>();
  std::shared_ptr<ScopeServices> services = context.scope_services;
  if (!services) services = std::make_shared<UnservedScope>();
  ScopeSettings scope_settings{.account_id = account_id,
                               .runtime = shared->runtime(),
                               .tasks = parts->scope_tasks,
                               .random = context.random ? context.random : shared->config().random,
                               .services = std::move(services),
                               .folder = parts->files.folder,
                               .values = parts->files.values,
                               .records = parts->files.records,
                               .events = std::move(scope_events_sender)};
  parts->scope = ScopeExecutor::create(std::move(scope_settings));
  parts->scope_events =
      std::make_shared<runtime::UnboundedReceiver<ScopeEvent>>(std::move(scope_events_receiver));
  std::weak_ptr<ScopeExecutor> weak_scope = parts->scope;
  if (!ports.resumed) {
    ports.resumed = [weak_scope](std::uint64_t) {
      if (auto scope = weak_scope.lock()) scope->submit(account_scope::input::Load{});
    };
  }
  if (!ports.scope_input) {
    ports.scope_input = [weak_scope](AccountAnswer answer) {
      auto document = answer.scope_document();
      auto scope = weak_scope.lock();
      if (scope && document) (void)scope->run_input(std::move(*document));
    };
  }

  const auto random = context.random ? context.random : shared->config().random;
  // The account's API transport: its requests end with the scope, a desktop
  // refusal reaches the scope, and the keys its answers name as changed are
  // announced.
  if (context.authorization && context.environment) {
    AccountApiTransportSettings transport;
    transport.authorization = context.authorization;
    transport.origin = [environment = context.environment] { return environment->api_origin(); };
    transport.random = random;
    transport.screen_data_changed = [weak = std::weak_ptr<ScreenDataChanges>(parts->screen_data)](
                                        std::vector<std::string> keys) {
      return announce_changed_here(weak, std::move(keys));
    };
    bind_transport_to_scope(transport, parts->scope);
    parts->transport = std::make_shared<AccountApiTransport>(std::move(transport));
  }

  auto [stream_sender, stream_receiver] = runtime::unbounded_channel<StreamItem>();
  if (context.stream_authorizer && context.environment) {
    auto created = StreamClient::create(shared->runtime(), context.stream_authorizer,
                                        std::make_shared<EnvironmentOrigin>(context.environment), random,
                                        stream_sender);
    parts->stream_client = std::move(created.client);
    parts->stream_tasks.emplace(std::move(created.tasks));
  }
  parts->stream_outlet.emplace(std::move(stream_sender));
  if (context.action_transport) {
    parts->action_client = ActionClient::create(shared->runtime(), parts->action_tasks, random,
                                                context.action_transport, std::make_shared<Outgoing>());
    std::weak_ptr<ActionClient> weak_actions = parts->action_client;
    if (!ports.action_item) {
      ports.action_item = [weak_actions](std::string body) {
        if (auto actions = weak_actions.lock()) {
          actions->submit(action_input::Event{std::vector<std::uint8_t>(body.begin(), body.end())});
        }
      };
    }
    // A resumed stream resyncs the actions too.
    ports.resumed = [weak_actions, resumed = std::move(ports.resumed)](std::uint64_t generation) {
      if (auto actions = weak_actions.lock()) actions->submit(action_input::Resync{});
      if (resumed) resumed(generation);
    };
  }
  parts->session_values = make_account_values_holder();
  if (!ports.apply_session_values) {
    ports.apply_session_values = [weak = std::weak_ptr<AccountValuesHolder>(parts->session_values)](
                                     std::uint8_t, const AccountEvent& event, const StreamTicket& ticket) {
      auto holder = weak.lock();
      auto change = values_change_of(event);
      if (holder && change) holder->apply(*change, ticket.budget());
    };
  }
  parts->relations = std::make_shared<RelationsHolder>();
  {
    std::weak_ptr<RelationsHolder> weak = parts->relations;
    if (!ports.refresh_relations) {
      ports.refresh_relations = [weak] {
        if (auto relations = weak.lock()) relations->refresh_all();
      };
    }
    if (!ports.social_refresh) {
      ports.social_refresh = [weak](const EventSocial& social) {
        if (auto relations = weak.lock()) relations->refresh_for_social_change(social);
      };
    }
  }
  parts->event_seat = std::make_shared<AccountEventSeat>(SeatOrder::ordered);
  parts->widget_seat = std::make_shared<WidgetSeat>(SeatOrder::ordered);

  std::optional<std::filesystem::path> cache;
  if (parts->files.folder) cache = *parts->files.folder / "cache";
  parts->chat_files =
      std::make_shared<FolderCache>(cache ? std::optional(*cache / "chat-files") : std::nullopt, kChatFilesBudget);
  parts->chat_animations = std::make_shared<FolderCache>(
      cache ? std::optional(*cache / "chat-animations") : std::nullopt, kChatAnimationsBudget);
  if (cache) parts->link_preview_images = *cache / "link-preview-images";

  // The chat mirror session runs on its own thread; the opening tells it
  // the account was opened, and the announcer reaches it from now on.
  auto [mirror_sender, mirror_receiver] = runtime::unbounded_channel<MirrorSessionInput>();
  ChatSyncPort chat_sync;
  if (const auto& sync = shared->config().chat_sync) {
    chat_sync = [sync, id = account_id](MirrorSessionInput input) { sync(id, std::move(input)); };
  }
  parts->mirror_session =
      MirrorSessionController::start(mirror_sender, std::move(mirror_receiver), shared->runtime(), std::move(chat_sync));
  (void)mirror_sender.send(MirrorAccountOpened{account_id, flag});
  (void)parts->screen_data->set_mirror_session(mirror_sender);
  auto [relation_sender, relation_receiver] = runtime::unbounded_channel<RelationTableInput>();
  parts->relation_inputs.emplace(relation_sender);

  parts->serial = next_account_serial();
  const auto screen_data = parts->screen_data;
  const auto event_seat = parts->event_seat;
  const auto widget_seat = parts->widget_seat;
  const auto scope = parts->scope;
  const Tasks scope_tasks = parts->scope_tasks;
  const std::weak_ptr<RelationsHolder> relations = parts->relations;
  const std::weak_ptr<AccountValuesHolder> session_values = parts->session_values;
  auto account = std::make_shared<AccountRuntime>(std::move(account_id), std::move(context), AccountReceivers{},
                                                  std::move(parts));

  // The account's tasks, in their fixed order.
  // TODO: the dictation inbox comes first, and the push registration wake,
  // the handoffs follower and the user-confirmation key task follow the
  // relation table, as their owners are built.
  account->tasks().spawn(run_account_distribution(account, std::move(stream_receiver), event_seat, widget_seat,
                                                  screen_data, RuntimeLink(shared), std::move(ports)));
  account->tasks().spawn(run_relation_table(mirror_sender, relations, std::move(relation_receiver)));
  account->tasks().spawn(follow_scope_for_account(scope->state(), mirror_sender, session_values));
  // The readiness follower runs with the scope's own tasks, then the scope
  // starts: last, so that no effect of its start finds a service missing.
  (void)scope_tasks.spawn(follow_scope_readiness(account, scope->state()));
  scope->start();
  co_return account;
}

}  // namespace tavrin::client_protocol::client_runtime
