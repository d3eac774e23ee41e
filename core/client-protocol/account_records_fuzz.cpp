// Reads arbitrary JSON as the account's credit balance, character status and
// body change, and as a consent entry.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/base/json_text.h"
#include "core/client-protocol/account_records.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavrin::client_protocol;
  auto parsed = tavrin::json::parse(std::span<const std::uint8_t>(data, size));
  if (!parsed) return 0;
  if (auto credits = CreditsRecord::from_json(*parsed)) {
    (void)credits->reset_at_time();
    if (credits->allowance > 2147483647u) __builtin_trap();
  }
  if (auto status = CharacterStatus::from_json(&*parsed)) {
    if (!(status->satiety >= 0.0 && status->satiety <= 1.0)) __builtin_trap();
  }
  if (const auto* object = parsed->as_object()) {
    CharacterBody body;
    body.apply_change(*object);
  }
  const std::vector<std::string> kinds{"a"};
  auto entry = *parsed;
  mark_reconsent(entry, kinds);
  return 0;
}
