// Received links are outside text: reading one never fails loudly, and a
// link read once reads the same again.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/app-binding/app_links.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view link(reinterpret_cast<const char*>(data), size);
  const auto first = tavrin::app_binding::links::parse(link, "tavrin-desktop");
  const auto second = tavrin::app_binding::links::parse(link, "tavrin-desktop");
  if (first != second) __builtin_trap();
  if (first && first->id && !tavrin::app_binding::links::is_link_identifier(*first->id)) __builtin_trap();
  (void)tavrin::app_binding::links::query_value(link, "room_id");
  return 0;
}
