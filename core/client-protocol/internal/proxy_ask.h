#pragma once

// The one way the transport asks the proxy port for a URL's routes. The port
// answers exactly once in its contract, possibly on another thread and
// possibly after the asking task gave up; this ask takes the first answer,
// ignores any later one, and never touches a sender that was already used or
// whose receiver went away.
//
// The wait is bounded by the caller's own stop condition (the request's stall
// interval and total limit): a port that never answers cannot hold a request
// beyond its bound.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/client-protocol/proxy_port.h"
#include "core/runtime/async.h"
#include "core/runtime/race.h"

namespace tavrin::client_protocol::internal {

// The port's entries; the empty list when the port dropped its answer
// unsent (a direct route, as for every failure of the port); nothing when
// `bound` held first.
[[nodiscard]] runtime::Async<std::optional<std::vector<ProxyEntry>>> ask_proxy_port(
    std::shared_ptr<ProxyPort> port, std::string url, std::shared_ptr<runtime::StopCondition> bound);

}  // namespace tavrin::client_protocol::internal
