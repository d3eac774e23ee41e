// Arbitrary answer bytes through the site icon check and, as text, through
// the redirect resolution of the picture fetch.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "core/client-protocol/image_addresses.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  (void)tavrin::client_protocol::site_icon_image_check(bytes);
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)tavrin::client_protocol::resolve_image_redirect("https://cdn.example.com/images/u/x", text, false);
  return 0;
}
