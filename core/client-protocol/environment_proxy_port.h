#pragma once

// The proxy port of this platform: the process environment's proxy variables
// in curl's reading (`resolve_proxy_environment`). Its notes (variables or
// entries left out) go to the diagnostic log under "native". Answers at once,
// on the calling thread; never fails.
// TODO: move to native/host as the OS service once that folder takes the
// platform ports.

#include "core/client-protocol/proxy_port.h"

namespace tavrin::client_protocol {

class EnvironmentProxyPort final : public ProxyPort {
 public:
  // Reads the process environment (getenv).
  EnvironmentProxyPort();
  // Reads the given lookup instead; for tests.
  explicit EnvironmentProxyPort(EnvironmentLookup lookup);

  void proxy_for(std::string url, ProxyAnswer answer) override;

 private:
  EnvironmentLookup lookup_;
};

}  // namespace tavrin::client_protocol
