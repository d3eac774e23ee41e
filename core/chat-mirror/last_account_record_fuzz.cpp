// Feeds arbitrary bytes, as the content of last.json, to the JSON reader and
// the last-account record reader; an accepted record must write and read
// back unchanged.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/base/json_text.h"
#include "core/chat-mirror/last_account_record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using tavrin::chat_mirror::LastAccountRecord;
  auto parsed = tavrin::json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!parsed) return 0;
  auto record = LastAccountRecord::from_json(*parsed);
  if (!record) return 0;
  auto again = tavrin::json::parse(tavrin::json::to_text(record->to_json()));
  if (!again || LastAccountRecord::from_json(*again) != record) std::abort();
  return 0;
}
