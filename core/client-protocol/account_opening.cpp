#include "core/client-protocol/account_opening.h"

#include "core/client-protocol/keyed_values.h"

namespace tavrin::client_protocol::client_runtime {

namespace {

std::atomic<std::uint64_t> g_account_serial{0};

// Drops every key: the runtime was given no screen-data target.
class DroppingTarget final : public ScreenDataTarget {
 public:
  runtime::Async<void> keys_changed_here(std::vector<std::string>) override { co_return; }
  void keys_changed_by_push(std::vector<std::string>, StreamTicket) override {}
  void all_changed() override {}
};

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
  // TODO: the scope executor is built here from the restored state and its
  // loop started before any effect; until then the stored state is kept.

  auto [stream_sender, stream_receiver] = runtime::unbounded_channel<StreamItem>();
  parts->stream_outlet.emplace(std::move(stream_sender));
  parts->event_seat = std::make_shared<AccountEventSeat>(SeatOrder::ordered);
  parts->widget_seat = std::make_shared<WidgetSeat>(SeatOrder::ordered);

  std::optional<std::filesystem::path> cache;
  if (parts->files.folder) cache = *parts->files.folder / "cache";
  parts->chat_files =
      std::make_shared<FolderCache>(cache ? std::optional(*cache / "chat-files") : std::nullopt, kChatFilesBudget);
  parts->chat_animations = std::make_shared<FolderCache>(
      cache ? std::optional(*cache / "chat-animations") : std::nullopt, kChatAnimationsBudget);
  if (cache) parts->link_preview_images = *cache / "link-preview-images";

  auto [mirror_sender, mirror_receiver] = runtime::unbounded_channel<MirrorSessionInput>();
  parts->mirror_inputs = std::make_shared<runtime::UnboundedReceiver<MirrorSessionInput>>(std::move(mirror_receiver));
  (void)mirror_sender.send(MirrorAccountOpened{account_id, flag});
  (void)parts->screen_data->set_mirror_session(mirror_sender);

  parts->serial = next_account_serial();
  const auto screen_data = parts->screen_data;
  const auto event_seat = parts->event_seat;
  const auto widget_seat = parts->widget_seat;
  auto account = std::make_shared<AccountRuntime>(std::move(account_id), std::move(context), AccountReceivers{},
                                                  std::move(parts));

  // The account's tasks, in their fixed order.
  // TODO: the dictation inbox comes first, and the relation table, the push
  // registration wake, the handoffs follower and the user-confirmation key
  // task follow the distribution, as their owners are built.
  account->tasks().spawn(run_account_distribution(account, std::move(stream_receiver), event_seat, widget_seat,
                                                  screen_data, RuntimeLink(shared), std::move(ports)));
  // TODO: the scope executor's start is submitted last, here.
  co_return account;
}

}  // namespace tavrin::client_protocol::client_runtime
