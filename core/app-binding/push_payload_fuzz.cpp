// The push payload reader over JSON text another program wrote.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/app-binding/push_payload.h"
#include "core/base/json_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto value = tavrin::json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (value) (void)tavrin::app_binding::push_payload::read(*value);
  return 0;
}
