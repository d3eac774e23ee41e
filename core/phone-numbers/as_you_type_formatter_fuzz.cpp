// Feeds arbitrary typed texts to the as-you-type formatter over the built-in
// metadata: the first byte picks the default country, the rest is typed (only
// digits and a leading "+" reach the formatter, as its callers check).

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/phone-numbers/as_you_type_formatter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavrin::phone_numbers;
  static const PhoneMetadataTable table = PhoneMetadataTable::load_built_in().value();
  if (size == 0) return 0;
  const std::uint32_t code = data[0] == 0 ? 0 : table.countries()[data[0] % table.countries().size()].country_code.value_or(0);
  std::string text;
  for (std::size_t i = 1; i < size; ++i) {
    const char c = static_cast<char>(data[i]);
    if ((c >= '0' && c <= '9') || (c == '+' && text.empty())) text.push_back(c);
  }
  (void)AsYouTypeFormatter::format(table, code == 0 ? std::nullopt : std::optional<std::uint32_t>(code), text);
  (void)table.group_boundaries(table.regions()[data[0] % table.regions().size()].region, text);
  (void)PhoneMetadataTable::load(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  return 0;
}
