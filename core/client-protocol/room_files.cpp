#include "core/client-protocol/room_files.h"

#include <string_view>
#include <unordered_set>

namespace tavrin::client_protocol {

std::vector<RoomFileEntry> room_file_list(const std::vector<std::vector<RoomFileEntry>>& messages) {
  std::vector<RoomFileEntry> files;
  std::unordered_set<std::string_view> seen;
  for (const auto& entries : messages) {
    for (const RoomFileEntry& entry : entries) {
      if (seen.insert(entry.identity).second) files.push_back(entry);
    }
  }
  return files;
}

}  // namespace tavrin::client_protocol
