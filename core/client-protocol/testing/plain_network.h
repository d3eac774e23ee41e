#pragma once

// The network of tests against plain-HTTP peers on loopback: it trusts no
// roots, so no chain is ever checked (nor could one pass). Only tests
// include this.

#include <memory>
#include <string>
#include <vector>

#include "core/base/expected.h"
#include "core/client-protocol/active_environment.h"
#include "core/client-protocol/http_transport.h"
#include "core/client-protocol/os_root_store.h"
#include "core/client-protocol/server_trust.h"

namespace tavrin::client_protocol::testing {

inline Expected<std::shared_ptr<Network>> plain_network() {
  NetworkSettings settings;
  ServerTrustPorts ports;
  ports.roots = std::make_shared<PemRootStore>(std::vector<std::string>{});
  settings.trust = std::make_shared<ServerTrust>(std::move(ports));
  return Network::create(std::move(settings));
}

// A fixed environment whose API origin is `origin`.
inline std::shared_ptr<ActiveEnvironment> environment_at(std::string origin) {
  auto record = std::make_shared<EnvironmentRecord>();
  record->api_origin = std::move(origin);
  return ActiveEnvironment::fixed(std::move(record));
}

}  // namespace tavrin::client_protocol::testing
