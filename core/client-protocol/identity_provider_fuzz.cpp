// Reads outside callback addresses as each provider's sign-in would.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/client-protocol/identity_provider.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavrin::client_protocol;
  const std::string_view received(reinterpret_cast<const char*>(data), size);
  for (auto provider : {IdentityProvider::apple, IdentityProvider::kakao}) {
    auto read = read_callback(provider, "http://127.0.0.1:8080/callback", std::string("s1"), received);
    if (read && (read->empty() || read->size() > 4 * 2048)) __builtin_trap();
  }
  return 0;
}
