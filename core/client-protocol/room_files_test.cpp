#include "core/client-protocol/room_files.h"

#include <gtest/gtest.h>

namespace tavrin::client_protocol {
namespace {

RoomFileEntry entry(std::uint8_t kind, std::string identity, std::string message, std::int64_t position) {
  return RoomFileEntry{kind, std::move(identity), std::move(message), position, 0};
}

TEST(RoomFileListTest, EachFileOnceFromTheNewestMessage) {
  const std::vector<std::vector<RoomFileEntry>> messages = {
      {entry(0, "f1", "m3", 30), entry(3, "https://a/x.pdf", "m3", 30)},
      {},  // a message without row content
      {entry(2, "f2", "m2", 20), entry(1, "f1", "m2", 20), entry(2, "f2", "m2", 20)},
      {entry(3, "https://a/x.pdf", "m1", 10), entry(0, "f3", "m1", 10)},
  };
  EXPECT_EQ(room_file_list(messages),
            (std::vector<RoomFileEntry>{entry(0, "f1", "m3", 30), entry(3, "https://a/x.pdf", "m3", 30),
                                        entry(2, "f2", "m2", 20), entry(0, "f3", "m1", 10)}));
  EXPECT_TRUE(room_file_list({{}, {}}).empty());
}

}  // namespace
}  // namespace tavrin::client_protocol
