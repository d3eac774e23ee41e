// Arbitrary bytes as the lines of a window places file: entries or a reason,
// never a crash; what reads writes back to the same lines.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "native/host/window_places.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> lines;
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  auto entries = tavrin::native_host::parse_window_places(lines);
  if (!entries) return 0;
  const std::string written = tavrin::native_host::window_places_text(*entries);
  std::vector<std::string_view> again;
  std::string_view rest(written);
  rest.remove_prefix(rest.find('\n') + 1);
  while (!rest.empty()) {
    again.push_back(rest.substr(0, rest.find('\n')));
    rest.remove_prefix(rest.find('\n') + 1);
  }
  auto reread = tavrin::native_host::parse_window_places(again);
  if (!reread || *reread != *entries) std::abort();
  return 0;
}
