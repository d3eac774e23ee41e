#include "core/client-protocol/environment_proxy_port.h"

#include <cstdlib>
#include <string>
#include <utility>

#include "core/base/diagnostic_log.h"

namespace tavrin::client_protocol {

EnvironmentProxyPort::EnvironmentProxyPort()
    : lookup_([](std::string_view name) -> std::optional<std::string> {
        // getenv is safe here: the core never changes its own environment.
        const char* value = std::getenv(std::string(name).c_str());  // NOLINT(concurrency-mt-unsafe)
        if (value == nullptr) return std::nullopt;
        return std::string(value);
      }) {}

EnvironmentProxyPort::EnvironmentProxyPort(EnvironmentLookup lookup) : lookup_(std::move(lookup)) {}

void EnvironmentProxyPort::proxy_for(std::string url, ProxyAnswer answer) {
  ProxyResolution resolution = resolve_proxy_environment(url, lookup_);
  // The notes name variables and schemes, never a value: proxy credentials
  // stay out of the log.
  for (const auto& note : resolution.notes) diagnostic_log::log("native", note);
  answer(std::move(resolution.entries));
}

}  // namespace tavrin::client_protocol
