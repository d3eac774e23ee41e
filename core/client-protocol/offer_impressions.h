#pragma once

// Offer impressions: the ids of the offers the user has seen, each reported
// at most once for the life of the account runtime, in batches. The first new
// id after a send arms a ten-second delay; everything noted until then goes
// out in one POST "api/offers/impressions" {"offer_ids": [...]}, sent once:
// a failed batch is dropped and its ids are not reported again.
//
// Any thread: `note` and `flush` return at once; the lock is held only for the
// lists and the delay's handle, never across a request or a spawn's await.
// The delay holds the object weakly: when the account runtime dropped it
// before the delay ended, nothing is sent.

#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/client-protocol/account_api_transport.h"
#include "core/client-protocol/tasks.h"
#include "core/runtime/runtime.h"

namespace tavrin::client_protocol {

class OfferImpressions : public std::enable_shared_from_this<OfferImpressions> {
 public:
  static constexpr std::chrono::seconds kDelay{10};

  // `tasks` is the account runtime's task set, on `runtime`.
  [[nodiscard]] static std::shared_ptr<OfferImpressions> create(runtime::RuntimeHandle runtime, Tasks tasks,
                                                                std::shared_ptr<const AccountApiTransport> transport);

  // Notes that an offer was shown.
  void note(std::string_view offer_id);
  // Sends the pending ids now, if there are any, and disarms the delay.
  void flush();

 private:
  OfferImpressions(runtime::RuntimeHandle runtime, Tasks tasks, std::shared_ptr<const AccountApiTransport> transport)
      : runtime_(std::move(runtime)), tasks_(std::move(tasks)), transport_(std::move(transport)) {}

  const runtime::RuntimeHandle runtime_;
  const Tasks tasks_;
  const std::shared_ptr<const AccountApiTransport> transport_;
  std::mutex mutex_;
  std::vector<std::string> pending_;
  std::set<std::string, std::less<>> seen_;
  std::optional<AbortHandle> delay_;
};

// One batch, sent once; its answer is dropped whatever it is.
[[nodiscard]] runtime::Async<void> send_impressions(std::shared_ptr<const AccountApiTransport> transport,
                                                    std::vector<std::string> offer_ids);

}  // namespace tavrin::client_protocol
