#pragma once

// A room's distinct files, newest first, for the room's file view. (Where a
// downloaded link preview image is kept is `link_preview_image_path` of
// image_addresses.h.)
//
// Pure; any thread.

#include <cstdint>
#include <string>
#include <vector>

namespace tavrin::client_protocol {

// One file a message carries, with the message's identifier and its two
// position values.
struct RoomFileEntry {
  // 0 a part of a group's first part list; 1 and 2 a part of its second part
  // list (1 when the part's first count is not zero); 3 an item of its item
  // list.
  std::uint8_t kind = 0;
  // The part's identifier, or the item's first text: one file is one
  // identity.
  std::string identity;
  std::string message_id;
  std::int64_t position = 0;
  std::int64_t sub_position = 0;

  friend bool operator==(const RoomFileEntry&, const RoomFileEntry&) = default;
};

// Each file once, from the first (newest) message that carries it: the
// entries of each message in the order given, an identity seen before
// dropped.
// TODO: the chat row content builds each message's entries (its nested part
// groups, then its own; first part list, second part list, item list); until
// it is built callers hand them in per message.
[[nodiscard]] std::vector<RoomFileEntry> room_file_list(const std::vector<std::vector<RoomFileEntry>>& messages);

}  // namespace tavrin::client_protocol
