#pragma once

// Account API requests sent once through the account API transport, with no
// waiting retry and a 2xx status required: the offer actions, the relation
// actions, the deletions and account sends of the account data, and the site
// icons. A path that could not be built (none) fails with "invalid_params"
// and sends nothing; a 2xx body over its bound fails with "body_over_bound"
// even where the body would be dropped.
//
// Each operation runs inside its caller's task; no thread affinity.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/expected.h"
#include "core/base/json_value.h"
#include "core/client-protocol/account_answer.h"
#include "core/client-protocol/account_api_transport.h"
#include "core/client-protocol/action_answers.h"
#include "core/client-protocol/image_addresses.h"
#include "core/client-protocol/tasks.h"
#include "core/client-protocol/url_paths.h"
#include "core/runtime/async.h"

namespace tavrin::client_protocol {

// An offer action (for example "api/offers/<id>/reject"): no body, bound
// "account_answer", the 2xx body dropped.
[[nodiscard]] runtime::Async<Expected<void, ApiError>> send_offer_request(
    std::shared_ptr<const AccountApiTransport> transport, std::optional<ApiPath> path, HttpMethod method);

// A relation action (a report of a user, the blocked list): the value's
// compact JSON text as an "application/json" body when one is given, bound
// "account_answer", the 2xx body dropped.
[[nodiscard]] runtime::Async<Expected<void, ApiError>> send_relation_request(
    std::shared_ptr<const AccountApiTransport> transport, std::optional<ApiPath> path, HttpMethod method,
    std::optional<json::JsonValue> value);

// The deletions and account sends of the account's data (connections,
// integrations, character settings, notification settings, ...). A 2xx
// answer of an account send is the account answer, handed to `adopt`.
class AccountDataRequests {
 public:
  using Adopt = std::function<void(AccountAnswer)>;

  AccountDataRequests(std::shared_ptr<const AccountApiTransport> transport, Adopt adopt)
      : transport_(std::move(transport)), adopt_(std::move(adopt)) {}

  // DELETE, no body, bound "account_answer".
  [[nodiscard]] runtime::Async<Expected<void, RequestFailure>> remove(std::optional<ApiPath> path) const;
  // The object's compact JSON text, bound "account_document"; a 2xx body that
  // is not a JSON object fails with "invalid_response" and adopts nothing.
  [[nodiscard]] runtime::Async<Expected<void, RequestFailure>> send_for_account(std::optional<ApiPath> path,
                                                                                HttpMethod method,
                                                                                json::JsonObject object) const;

 private:
  std::shared_ptr<const AccountApiTransport> transport_;
  Adopt adopt_;
};

using SiteIconOutcome = Expected<std::optional<SiteIcon>, ApiError>;

// GET "api/site-icons/<site key>", bound "site_icon", mapped by
// `site_icon_answer`. A site key that cannot be a segment fails with
// "invalid_params" unsent.
[[nodiscard]] runtime::Async<SiteIconOutcome> fetch_site_icon(std::shared_ptr<const AccountApiTransport> transport,
                                                              std::string site_key);

// The binding kernel's site icon fetches: each runs as a task of `tasks`,
// raced against the core's stop, and hands its outcome to its completion
// once. Once the stop holds (it is looked at first), the task ends without
// calling the completion.
class SiteIcons {
 public:
  using Completion = std::function<void(SiteIconOutcome)>;

  SiteIcons(std::shared_ptr<const AccountApiTransport> transport, Tasks tasks,
            std::shared_ptr<runtime::StopCondition> core_stop)
      : transport_(std::move(transport)), tasks_(std::move(tasks)), core_stop_(std::move(core_stop)) {}

  // Needs a thread of the core's runtime (it spawns).
  void fetch(std::string site_key, Completion completion) const;

 private:
  std::shared_ptr<const AccountApiTransport> transport_;
  Tasks tasks_;
  std::shared_ptr<runtime::StopCondition> core_stop_;
};

}  // namespace tavrin::client_protocol
