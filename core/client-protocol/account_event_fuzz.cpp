// Feeds arbitrary bodies to the account event decoder under every kind name
// (the first byte picks the kind), and checks that an accepted body decodes
// to the same event again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/client-protocol/account_event.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using tavrin::client_protocol::client_runtime::AccountEvent;
  static constexpr std::string_view kKinds[] = {"view",   "call",   "sync",   "usage",           "status",
                                                "notify", "widget", "social", "phone_transcript"};
  if (size == 0) return 0;
  const std::string_view kind = kKinds[data[0] % std::size(kKinds)];
  const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
  auto event = AccountEvent::decode(kind, body);
  if (event) {
    auto again = AccountEvent::decode(kind, std::string(body));
    if (!again || !(*again == *event)) std::abort();
    (void)event->phone_call_id();
    (void)event->screens();
  }
  return 0;
}
