// Feeds arbitrary payload texts to the backend-endpoints document reader and,
// for documents it accepts, runs the host admission checks over them.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/client-protocol/endpoints_document.h"
#include "core/client-protocol/host_admission.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavrin::client_protocol;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto document = BackendEndpoints::from_json(text);
  if (!document) return 0;
  for (int index = 0; index < 3; ++index) {
    const EnvironmentEndpoints& entry = document->environment(index);
    (void)admit_url(entry, "https://" + entry.api_host() + "/api/x");
    for (const auto& [host, admitted] : entry.hosts()) {
      (void)admit_url(entry, "wss://" + host + ":8443/s");
      (void)pins_for_host(entry, host);
    }
    for (const auto& [suffix, admitted] : entry.host_suffixes()) {
      (void)admit_url(entry, "https://a.b." + suffix + "/");
      (void)pins_for_host(entry, "x." + suffix);
    }
  }
  return 0;
}
