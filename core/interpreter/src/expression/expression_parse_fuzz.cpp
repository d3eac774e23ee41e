// Reads any bytes as an expression text and as a template. A read either
// gives a tree or one fault text; an expression's fault names a position and
// ends with the whole input.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/base/panic.h"
#include "core/interpreter/src/expression/expression.h"
#include "core/interpreter/src/expression/template.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavrin::interpreter::expression;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (auto built = tavrin::interpreter::template_text::build(input); !built) {
    TAVRIN_CHECK(!built.error().empty());
  }
  auto parsed = parse(input);
  if (!parsed) {
    const std::string& message = parsed.error();
    TAVRIN_CHECK(message.find(" at ") != std::string::npos);
    TAVRIN_CHECK(message.size() >= input.size() + 4);
    TAVRIN_CHECK(std::string_view(message).substr(message.size() - input.size()) == input);
    return 0;
  }
  TAVRIN_CHECK(*parsed != nullptr);
  (void)debug_text(**parsed);
  return 0;
}
