// Seed-key answers of the UI-definition backend, and Base64 texts.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/interpreter/src/bundle/fetcher/definition_exchange.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavrin::interpreter::fetcher;
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  (void)parse_seed_key_answer(body);
  if (auto decoded = decode_base64_strict(body)) {
    // What decodes is exactly a quarter longer, padding included.
    if (decoded->size() > body.size()) __builtin_trap();
  }
  return 0;
}
