#include "core/client-protocol/mirror_session.h"

#include "core/base/thread_name.h"
#include "core/client-protocol/deadline_stop.h"
#include "core/runtime/block_on.h"

namespace tavrin::client_protocol::client_runtime {

StreamTicket StreamTicket::take(std::shared_ptr<StreamBudget> budget) {
  StreamTicket ticket;
  if (budget) {
    ticket.share_ = budget->take(StreamBudget::kStandardShare);
    ticket.budget_ = std::move(budget);
  }
  return ticket;
}

StreamTicket StreamTicket::another() const { return take(budget_); }

// --- Withdrawals -------------------------------------------------------------

void Withdrawals::spawn(const runtime::RuntimeHandle& runtime, runtime::Async<void> work) {
  std::lock_guard lock(mutex_);
  (void)set_.spawn(runtime, std::move(work));
}

std::vector<runtime::TaskHandle> Withdrawals::take() {
  std::lock_guard lock(mutex_);
  return set_.take_all();
}

std::size_t Withdrawals::size() const {
  std::lock_guard lock(mutex_);
  return set_.size();
}

namespace {

runtime::Async<void> join_every_withdrawal(std::vector<runtime::TaskHandle> tasks) {
  for (const runtime::TaskHandle& task : tasks) (void)co_await task.join();
}

}  // namespace

runtime::Async<std::uint64_t> Withdrawals::drain(std::vector<runtime::TaskHandle> taken,
                                                 std::shared_ptr<runtime::Clock> clock,
                                                 std::optional<runtime::Clock::time_point> deadline) {
  if (taken.empty()) co_return 0;
  if (co_await within(std::move(clock), deadline, join_every_withdrawal(taken))) co_return 0;
  std::uint64_t unsettled = 0;
  for (const runtime::TaskHandle& task : taken) {
    if (task.is_finished()) continue;
    task.abort();
    ++unsettled;
  }
  co_return unsettled;
}

// --- Controller --------------------------------------------------------------

struct MirrorSessionController::State {
  State(runtime::RuntimeHandle handle, ChatSyncPort sync) : runtime(std::move(handle)), chat_sync(std::move(sync)) {}

  runtime::RuntimeHandle runtime;
  ChatSyncPort chat_sync;
  // Only the controller's thread touches the tables and their watches.
  std::map<std::string, SocialTable> tables;
  std::map<std::string, std::vector<runtime::WatchSender<SharedSocialTable>>> watches;
  mutable std::mutex mutex;
  std::optional<std::string> character_room;  // guarded by mutex

  SharedSocialTable table_of(const std::string& key) const {
    const auto found = tables.find(key);
    if (found == tables.end()) return nullptr;
    return std::make_shared<const SocialTable>(found->second);
  }

  // A watch whose receivers are all gone is dropped; the others get the table.
  void publish(const std::string& key) {
    auto found = watches.find(key);
    if (found == watches.end()) return;
    const SharedSocialTable table = table_of(key);
    auto& list = found->second;
    std::erase_if(list, [](const runtime::WatchSender<SharedSocialTable>& sender) { return sender.receiver_count() == 0; });
    for (auto& sender : list) sender.send(table);
    if (list.empty()) watches.erase(found);
  }

  void take(MirrorSessionInput input) {
    if (auto* watch = std::get_if<MirrorWatchSocialTable>(&input)) {
      watch->table.send(table_of(watch->key));
      watches[watch->key].push_back(std::move(watch->table));
      return;
    }
    if (auto* command = std::get_if<MirrorSocialTableCommand>(&input)) {
      SocialTable& table = tables[command->key];
      for (auto& row : command->rows) {
        if (row.value) {
          table.insert_or_assign(row.id, std::move(*row.value));
        } else {
          table.erase(row.id);
        }
      }
      (void)std::move(command->answer).send(0);
      publish(command->key);
      return;
    }
    if (const auto* room = std::get_if<MirrorCharacterRoom>(&input)) {
      std::lock_guard lock(mutex);
      character_room = room->room_id;
    }
    if (chat_sync) chat_sync(std::move(input));
  }
};

namespace {

runtime::Async<std::optional<MirrorSessionInput>> next_mirror_input(
    runtime::UnboundedReceiver<MirrorSessionInput>* inputs) {
  co_return co_await inputs->recv();
}

}  // namespace

MirrorSessionController::MirrorSessionController(std::shared_ptr<State> state,
                                                 runtime::UnboundedSender<MirrorSessionInput> stop_sender)
    : state_(std::move(state)), stop_sender_(std::move(stop_sender)) {}

std::shared_ptr<MirrorSessionController> MirrorSessionController::start(
    runtime::UnboundedSender<MirrorSessionInput> stop_sender, runtime::UnboundedReceiver<MirrorSessionInput> inputs,
    runtime::RuntimeHandle runtime, ChatSyncPort chat_sync) {
  auto state = std::make_shared<State>(std::move(runtime), std::move(chat_sync));
  auto controller = std::shared_ptr<MirrorSessionController>(
      new MirrorSessionController(state, std::move(stop_sender)));
  controller->thread_.emplace([state, inputs = std::move(inputs)]() mutable {
    base::set_current_thread_name("chat-mirror-session");
    run(state, std::move(inputs));
  });
  return controller;
}

void MirrorSessionController::run(const std::shared_ptr<State>& state,
                                  runtime::UnboundedReceiver<MirrorSessionInput> inputs) {
  for (;;) {
    // The wait runs on the runtime; a stopped runtime ends it with nothing.
    auto next = runtime::block_on(state->runtime, next_mirror_input(&inputs));
    if (!next || !*next) break;
    if (std::holds_alternative<MirrorStop>(**next)) break;
    state->take(std::move(**next));
  }
  // The watches close with the thread: their followers see the end.
  state->watches.clear();
}

MirrorSessionController::~MirrorSessionController() {
  std::optional<std::thread> thread;
  {
    std::lock_guard lock(thread_mutex_);
    thread.swap(thread_);
  }
  if (!thread) return;
  (void)stop_sender_.send(MirrorStop{});
  thread->detach();
}

runtime::Async<void> MirrorSessionController::stop(std::shared_ptr<MirrorSessionController> controller) {
  std::optional<std::thread> thread;
  {
    std::lock_guard lock(controller->thread_mutex_);
    thread.swap(controller->thread_);
  }
  if (!thread) co_return;
  (void)controller->stop_sender_.send(MirrorStop{});
  auto joined = std::make_shared<std::thread>(std::move(*thread));
  (void)co_await runtime::run_blocking([joined] { joined->join(); });
}

std::optional<std::string> MirrorSessionController::character_room() const {
  std::lock_guard lock(state_->mutex);
  return state_->character_room;
}

}  // namespace tavrin::client_protocol::client_runtime
