#pragma once

// The account's relations and the task that keeps them in step with the
// chat mirror session's social table.
//
// `RelationsHolder` is the account's holder of its relation lists (friends,
// blocked, invite, activity, requests): it keeps the social table's latest
// snapshot and the refreshes asked of each list.
// TODO: the relation lists' fetches and the lists built from the social
// rows belong to the account API client's relations; until they are built
// the holder publishes the snapshot and the pending refresh mask for them.
//
// `run_relation_table` is the one task between the holder and the mirror
// session: it follows the current social key, watches that key's social
// table, hands every new state of it to the holder, and carries the holder's
// row changes to the mirror session, answering each with a status byte once
// the table was read again (0 present, 1 no key, an absent table or an
// unanswered request, any other byte the mirror session's own failure).
//
// Any thread for the holder; the task runs on the core's runtime.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/client-protocol/account_event.h"
#include "core/client-protocol/mirror_session.h"
#include "core/runtime/async.h"
#include "core/runtime/channel.h"
#include "core/runtime/oneshot.h"
#include "core/runtime/watch.h"

namespace tavrin::client_protocol::client_runtime {

// Relation kinds as bits of a refresh mask.
inline constexpr std::uint8_t kRelationFriends = 1u << 0;
inline constexpr std::uint8_t kRelationBlocked = 1u << 1;
inline constexpr std::uint8_t kRelationInvite = 1u << 2;
inline constexpr std::uint8_t kRelationActivity = 1u << 3;
inline constexpr std::uint8_t kRelationRequests = 1u << 4;
inline constexpr std::uint8_t kRelationsOfResync =
    kRelationFriends | kRelationBlocked | kRelationInvite | kRelationActivity;
inline constexpr std::uint8_t kEveryRelation = kRelationsOfResync | kRelationRequests;

// The kinds a social change refreshes: only activity when its screens are
// exactly "activity"; otherwise the kinds its scopes name, or every kind when
// it has no scopes or names one that is not a relation kind.
[[nodiscard]] std::uint8_t relations_of_social_change(const EventSocial& social);

// A state of the key's social table: absent, or its rows.
struct SocialSnapshot {
  bool present = false;
  SocialTable rows;
  friend bool operator==(const SocialSnapshot& a, const SocialSnapshot& b) {
    return a.present == b.present && a.rows == b.rows;
  }
};

class RelationsHolder {
 public:
  void apply_refresh(std::uint8_t mask);
  void refresh_all() { apply_refresh(kRelationsOfResync); }
  void refresh_for_social_change(const EventSocial& social) { apply_refresh(relations_of_social_change(social)); }
  void set_social_snapshot(SocialSnapshot snapshot);

  // The refreshes asked and not yet taken, as a mask.
  [[nodiscard]] runtime::WatchReceiver<std::uint8_t> watch_refreshes() const { return refreshes_.subscribe(); }
  // Takes the pending refreshes (for the lists' fetches).
  [[nodiscard]] std::uint8_t take_refreshes();
  [[nodiscard]] runtime::WatchReceiver<SocialSnapshot> watch_snapshot() const { return snapshot_.subscribe(); }

 private:
  std::mutex mutex_;
  runtime::WatchSender<std::uint8_t> refreshes_{0};
  runtime::WatchSender<SocialSnapshot> snapshot_{SocialSnapshot{}};
};

struct RelationSetKey {
  std::optional<std::string> key;
};
struct RelationRequest {
  std::vector<SocialTableRow> rows;
  runtime::OneshotSender<std::uint8_t> answer;
};
using RelationTableInput = std::variant<RelationSetKey, RelationRequest>;

// The requesting side, held by the relations: sends the rows and waits for
// the byte; a closed table or an unanswered request reads 1.
class RelationTableHandle {
 public:
  explicit RelationTableHandle(runtime::UnboundedSender<RelationTableInput> inputs) : inputs_(std::move(inputs)) {}
  [[nodiscard]] runtime::Async<std::uint8_t> submit(std::vector<SocialTableRow> rows) const;

 private:
  runtime::UnboundedSender<RelationTableInput> inputs_;
};

// Runs until `inputs` ends, or until the holder is found gone when a table
// state or a new key is to be handed over.
[[nodiscard]] runtime::Async<void> run_relation_table(runtime::UnboundedSender<MirrorSessionInput> controller,
                                                      std::weak_ptr<RelationsHolder> holder,
                                                      runtime::UnboundedReceiver<RelationTableInput> inputs);

}  // namespace tavrin::client_protocol::client_runtime
