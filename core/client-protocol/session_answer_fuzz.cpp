// Feeds arbitrary bytes to the session answer reader, and each sealed room key
// member it finds to the room key opener with a fixed request key. Checks
// that an accepted answer reads the same when given again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/base/json_text.h"
#include "core/client-protocol/room_key.h"
#include "core/client-protocol/session_answer.h"

namespace {

// A fixed source: the same request key on every run.
class FixedRandom final : public tavrin::client_protocol::RandomSource {
 public:
  void fill(std::span<std::uint8_t> buffer) override {
    for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<std::uint8_t>(i + 1);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavrin::client_protocol;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto answer = client_runtime::SessionAnswer::from_bytes(text, "windows");
  if (answer) {
    auto again = client_runtime::SessionAnswer::from_bytes(std::string(text), "windows");
    if (!again || again->session_id != answer->session_id || again->account.account_rev != answer->account.account_rev) {
      std::abort();
    }
    (void)answer->requires_update("118");
  }
  if (auto parsed = tavrin::json::parse(text); parsed && parsed->is_object()) {
    FixedRandom random;
    static auto key = room_key::new_request_key(random);
    if (!key) std::abort();
    (void)room_key::open_sealed(*key, *parsed, "session");
    if (const auto* nested = parsed->get("room_key")) (void)room_key::open_sealed(*key, *nested, "session");
  }
  return 0;
}
