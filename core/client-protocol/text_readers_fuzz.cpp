// Feeds arbitrary texts to the strict readers of backend fields (timestamps,
// versions, UUID texts, HTTPS origins) and, when the bytes are a JSON object,
// to the optional-member readers over each of its members. Checks that an
// accepted timestamp or version reads the same when given again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/base/json_text.h"
#include "core/client-protocol/identifiers.h"
#include "core/client-protocol/json_fields.h"
#include "core/client-protocol/text_readers.h"
#include "core/client-protocol/transport_helpers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavrin::client_protocol;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto ms = parse_timestamp(text); ms && parse_timestamp(std::string(text)) != ms) std::abort();
  if (auto version = Version::parse(text); version && Version::parse(std::string(text)) != version) std::abort();
  if (auto uuid = parse_uuid_text(text); uuid && uuid->size() != 36) std::abort();
  if (auto origin = parse_https_origin(text); origin && *origin != text) std::abort();
  (void)is_interruption_code(text);
  (void)join_with_space(text, text);
  (void)ApiFailure{std::string(text), 500, std::nullopt}.failure_word();
  if (auto parsed = tavrin::json::parse(text)) {
    if (const auto* object = parsed->as_object()) {
      for (const auto& member : *object) {
        (void)json_fields::optional_u32(&member.value);
        (void)json_fields::optional_string(&member.value);
        (void)json_fields::optional_text(&member.value);
        (void)json_fields::text_or_none(&member.value);
      }
    }
  }
  return 0;
}
