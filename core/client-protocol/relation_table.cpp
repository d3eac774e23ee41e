#include "core/client-protocol/relation_table.h"

#include <algorithm>

#include "core/client-protocol/tasks.h"

namespace tavrin::client_protocol::client_runtime {

std::uint8_t relations_of_social_change(const EventSocial& social) {
  if (social.screens.size() == 1 && social.screens.front() == "activity") return kRelationActivity;
  if (!social.scopes) return kEveryRelation;
  std::uint8_t mask = 0;
  for (const std::string& scope : *social.scopes) {
    if (scope == "friends") {
      mask |= kRelationFriends;
    } else if (scope == "blocked") {
      mask |= kRelationBlocked;
    } else if (scope == "invite") {
      mask |= kRelationInvite;
    } else if (scope == "activity") {
      mask |= kRelationActivity;
    } else if (scope == "requests") {
      mask |= kRelationRequests;
    } else {
      return kEveryRelation;
    }
  }
  return social.scopes->empty() ? kEveryRelation : mask;
}

void RelationsHolder::apply_refresh(std::uint8_t mask) {
  std::lock_guard lock(mutex_);
  (void)refreshes_.send_if_modified([mask](std::uint8_t& pending) {
    const auto next = static_cast<std::uint8_t>(pending | mask);
    if (next == pending) return false;
    pending = next;
    return true;
  });
}

std::uint8_t RelationsHolder::take_refreshes() {
  std::lock_guard lock(mutex_);
  std::uint8_t taken = 0;
  (void)refreshes_.send_if_modified([&taken](std::uint8_t& pending) {
    taken = std::exchange(pending, 0);
    return taken != 0;
  });
  return taken;
}

void RelationsHolder::set_social_snapshot(SocialSnapshot snapshot) {
  std::lock_guard lock(mutex_);
  snapshot_.send(std::move(snapshot));
}

runtime::Async<std::uint8_t> RelationTableHandle::submit(std::vector<SocialTableRow> rows) const {
  auto [answer, reply] = runtime::oneshot<std::uint8_t>();
  if (!inputs_.send(RelationRequest{std::move(rows), std::move(answer)})) co_return 1;
  const auto byte = co_await reply.recv();
  co_return byte.value_or(1);
}

namespace {

// What the table task waits on, merged into one queue: the outside inputs
// (and their end) and the changes of the watch of one generation.
struct TableInputEnded {};
struct TableChanged {
  std::uint64_t generation = 0;
};
struct TableClosed {
  std::uint64_t generation = 0;
};
using TableEvent = std::variant<RelationTableInput, TableInputEnded, TableChanged, TableClosed>;

runtime::Async<void> pump_relation_inputs(runtime::UnboundedReceiver<RelationTableInput> inputs,
                                          runtime::UnboundedSender<TableEvent> events) {
  while (auto input = co_await inputs.recv()) (void)events.send(std::move(*input));
  (void)events.send(TableInputEnded{});
}

runtime::Async<void> follow_table_watch(runtime::WatchReceiver<SharedSocialTable> table, std::uint64_t generation,
                                        runtime::UnboundedSender<TableEvent> events) {
  while (co_await table.changed()) {
    if (!events.send(TableChanged{generation})) co_return;
  }
  (void)events.send(TableClosed{generation});
}

void answer_all(std::vector<runtime::OneshotSender<std::uint8_t>>& waiters, std::uint8_t byte) {
  for (auto& waiter : waiters) (void)std::move(waiter).send(byte);
  waiters.clear();
}

struct TableFollow {
  std::optional<std::string> key;
  std::optional<runtime::WatchReceiver<SharedSocialTable>> table;
  std::uint64_t generation = 0;
  // Aborts the follower of the replaced watch.
  std::optional<runtime::AbortOnDrop> follower;
};

// Sends the watch request for `key` and follows the new watch; its starting
// state counts as seen.
void watch_key(TableFollow& follow, const std::string& key,
               const runtime::UnboundedSender<MirrorSessionInput>& controller,
               const runtime::UnboundedSender<TableEvent>& events) {
  auto [sender, receiver] = runtime::watch<SharedSocialTable>(nullptr);
  (void)controller.send(MirrorWatchSocialTable{key, std::move(sender)});
  follow.generation += 1;
  follow.follower.reset();
  follow.follower.emplace(runtime::RuntimeHandle::current().spawn(follow_table_watch(receiver, follow.generation, events)));
  follow.table.emplace(std::move(receiver));
}

}  // namespace

runtime::Async<void> run_relation_table(runtime::UnboundedSender<MirrorSessionInput> controller,
                                        std::weak_ptr<RelationsHolder> holder,
                                        runtime::UnboundedReceiver<RelationTableInput> inputs) {
  auto [events_sender, events] = runtime::unbounded_channel<TableEvent>();
  runtime::AbortOnDrop pump(
      runtime::RuntimeHandle::current().spawn(pump_relation_inputs(std::move(inputs), events_sender)));
  TableFollow follow;
  std::vector<runtime::OneshotSender<std::uint8_t>> waiters;

  while (auto event = co_await events.recv()) {
    if (std::holds_alternative<TableInputEnded>(*event)) break;
    if (const auto* changed = std::get_if<TableChanged>(&*event)) {
      if (changed->generation != follow.generation || !follow.key || !follow.table) continue;
      if (!follow.table->has_changed()) continue;
      SocialSnapshot snapshot;
      {
        const auto table = follow.table->borrow_and_update();
        if (*table) {
          snapshot.present = true;
          snapshot.rows = **table;
        }
      }
      const auto strong = holder.lock();
      if (!strong) break;
      const bool present = snapshot.present;
      strong->set_social_snapshot(std::move(snapshot));
      answer_all(waiters, present ? 0 : 1);
      continue;
    }
    if (const auto* closed = std::get_if<TableClosed>(&*event)) {
      if (closed->generation != follow.generation || !follow.key) continue;
      follow.key.reset();
      follow.table.reset();
      follow.follower.reset();
      const auto strong = holder.lock();
      if (!strong) break;
      strong->set_social_snapshot(SocialSnapshot{});
      answer_all(waiters, 1);
      continue;
    }
    auto& input = std::get<RelationTableInput>(*event);
    if (auto* set_key = std::get_if<RelationSetKey>(&input)) {
      const auto strong = holder.lock();
      if (!strong) break;
      strong->set_social_snapshot(SocialSnapshot{});
      answer_all(waiters, 1);
      if (set_key->key) {
        watch_key(follow, *set_key->key, controller, events_sender);
      } else {
        follow.table.reset();
        follow.follower.reset();
        follow.generation += 1;
      }
      follow.key = std::move(set_key->key);
      if (follow.key) strong->refresh_all();
      continue;
    }
    auto& request = std::get<RelationRequest>(input);
    if (!follow.key) {
      (void)std::move(request.answer).send(1);
      continue;
    }
    auto [answer, reply] = runtime::oneshot<std::uint8_t>();
    (void)controller.send(MirrorSocialTableCommand{*follow.key, std::move(request.rows), std::move(answer)});
    const std::uint8_t byte = (co_await reply.recv()).value_or(1);
    if (byte != 0) {
      (void)std::move(request.answer).send(byte == 255 ? 1 : byte);
      continue;
    }
    watch_key(follow, *follow.key, controller, events_sender);
    waiters.push_back(std::move(request.answer));
  }
  // Waiters left read 1 as their slots go.
}

}  // namespace tavrin::client_protocol::client_runtime
