// Bundle texts, manifests, seed envelopes and launch-health records from
// outside bytes: every input gives a value or a failure, never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/base/json_text.h"
#include "core/interpreter/src/bundle/store/bundle_store.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavrin::interpreter::bundle;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto entry = read_entry(text)) {
    if (auto bundle = complete_from_lines(std::move(*entry))) (void)bundle_text(*bundle);
  }
  (void)read_seed_envelope(text, {});
  if (auto value = tavrin::json::parse(text)) (void)read_launch_health(*value, BundleStamp{"v", "b"});
  SeedKeyBytes key;
  (void)open_account_seed(text, key);
  return 0;
}
