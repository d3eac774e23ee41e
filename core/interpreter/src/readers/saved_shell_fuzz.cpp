// Reads any bytes as a saved shell text, and any JSON document as a mini-app
// list: a shell that reads writes a text that reads back equal, and the list
// reader keeps its bounds.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/base/json_text.h"
#include "core/base/panic.h"
#include "core/interpreter/src/readers/mini_apps.h"
#include "core/interpreter/src/readers/saved_shell.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavrin::interpreter;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (auto shell = SavedShell::from_json_text(input)) {
    const std::string text = shell->to_json_text();
    auto again = SavedShell::from_json_text(text);
    TAVRIN_CHECK(again.has_value());
    TAVRIN_CHECK(again->to_json_text() == text);
  }
  if (auto document = tavrin::json::parse(input)) {
    const auto entries = mini_apps::read_list(*document);
    TAVRIN_CHECK(entries.size() <= mini_apps::kMaxEntries);
    for (const MiniAppEntry& entry : entries) {
      TAVRIN_CHECK(!entry.icon.empty());
      TAVRIN_CHECK(entry.at > 0);
    }
  }
  return 0;
}
