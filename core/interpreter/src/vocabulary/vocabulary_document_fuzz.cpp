// Reads any bytes as a vocabulary document: a document is accepted with an
// identity, or refused with one fault text.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/base/panic.h"
#include "core/interpreter/src/vocabulary/vocabulary_document.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavrin::interpreter::vocabulary;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  auto parsed = parse_document(input);
  if (!parsed) {
    TAVRIN_CHECK(!parsed.error().empty());
    return 0;
  }
  TAVRIN_CHECK(!(*parsed)->identity.empty());
  return 0;
}
