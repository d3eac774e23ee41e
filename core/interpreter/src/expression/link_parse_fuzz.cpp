// Reads any bytes as a link: a link that reads has a host in ASCII form (web)
// and texts that are escaped; the mail check and the host query never fail.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/base/panic.h"
#include "core/interpreter/src/expression/link.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavrin::interpreter::link;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (auto link = parse(input)) {
    if (const auto* web = std::get_if<WebLink>(&*link)) {
      for (const char c : web->host.text) TAVRIN_CHECK(static_cast<unsigned char>(c) < 0x80);
      TAVRIN_CHECK(escape_component(web->path) == web->path);
    }
    (void)check_mail(*link);
  }
  (void)host_of(input);
  (void)has_fixed_origin(input);
  (void)tavrin::interpreter::text::is_visible_word(input);
  return 0;
}
