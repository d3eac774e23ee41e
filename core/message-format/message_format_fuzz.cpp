// Arbitrary text given to the message parser, then formatted with a few
// values in every language: a message or a fault, never a crash or a hang.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/message-format/message_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavrin::message_format;
  const auto parsed = parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!parsed) return 0;
  const NamedValues values = {{"n", std::int64_t{1}}, {"name", std::string("책")}, {"k", std::string("a")}};
  for (std::uint8_t language = 0; language < tavrin::app_language::kLanguageCount; ++language) {
    (void)format(*parsed, values, language);
  }
  (void)argument_names(*parsed);
  return 0;
}
