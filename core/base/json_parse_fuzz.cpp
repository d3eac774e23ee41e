// Reads any bytes as JSON text. A read either fails with a positioned fault
// or gives a value whose written text reads back to an equal value and is
// written again to the very same text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/base/json_text.h"
#include "core/base/panic.h"

namespace {

// Every fault text ends with its position.
bool names_a_position(const std::string& message) {
  return message.find(" at line ") != std::string::npos &&
         message.find(" column ") != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavrin::json;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  auto value = parse(input);
  if (!value.has_value()) {
    TAVRIN_CHECK(names_a_position(value.error().message));
    return 0;
  }
  // NaN never comes out of the reader, so a read value equals itself.
  TAVRIN_CHECK(JsonValue::eq(*value, *value));
  const std::string text = to_text(*value);
  auto again = parse(text);
  TAVRIN_CHECK(again.has_value());
  TAVRIN_CHECK(JsonValue::eq(*value, *again));
  TAVRIN_CHECK(to_text(*again) == text);
  return 0;
}
