#include "core/app-binding/drawing_wire/launch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/app-binding/drawing_wire/to_core.h"

namespace tavrin::drawing_wire {
namespace {

using Bytes = std::vector<std::uint8_t>;

// [3, 0, [1, record]].
Bytes launch_message(const Bytes& record) {
  Bytes bytes = {0x83, 0x03, 0x00, 0x82, 0x01};
  bytes.insert(bytes.end(), record.begin(), record.end());
  return bytes;
}

std::string outcome(const Bytes& record) {
  auto decoded = decode_message(launch_message(record));
  if (!decoded) return decoded.error().display_text();
  return "decoded";
}

// The record {0: 7, 1: 0x8001, 2: 0, 3: 1} and what follows.
Bytes minimal(std::uint8_t count, const Bytes& more = {}) {
  Bytes bytes = {static_cast<std::uint8_t>(0xA0 | count), 0x00, 0x07, 0x01, 0x19, 0x80, 0x01,
                 0x02, 0x00, 0x03, 0x01};
  bytes.insert(bytes.end(), more.begin(), more.end());
  return bytes;
}

TEST(Launch, MinimalRecord) {
  auto decoded = decode_message(launch_message(minimal(4)));
  ASSERT_TRUE(decoded) << decoded.error();
  const Launch* launch = decoded->get_if<Launch>();
  ASSERT_NE(launch, nullptr);
  EXPECT_EQ(launch->wake_window, 7u);
  EXPECT_EQ(launch->wake_message, 0x8001u);
  EXPECT_EQ(launch->purpose, LaunchPurpose::product);
  EXPECT_EQ(launch->app_activity, AppActivity::inactive);
  EXPECT_FALSE(launch->capture_request);
  EXPECT_FALSE(launch->web_view_engine_version);
  EXPECT_FALSE(launch->text_typeface);
}

TEST(Launch, FullRecordAndSkippedKeys) {
  // 4: {0: "r", 1: "f"}, 5: "v", 6: {0: "F", 1: 400, 2: 500, 3: 600, 4: 700}, 7: [1]
  const Bytes more = {0x04, 0xA2, 0x00, 0x61, 'r', 0x01, 0x61, 'f', 0x05, 0x61, 'v', 0x06, 0xA5,
                      0x00, 0x61, 'F', 0x01, 0x19, 0x01, 0x90, 0x02, 0x19, 0x01, 0xF4, 0x03, 0x19,
                      0x02, 0x58, 0x04, 0x19, 0x02, 0xBC, 0x07, 0x81, 0x01};
  auto decoded = decode_message(launch_message(minimal(8, more)));
  ASSERT_TRUE(decoded) << decoded.error();
  const Launch* launch = decoded->get_if<Launch>();
  ASSERT_TRUE(launch->capture_request);
  EXPECT_EQ(launch->capture_request->registry_folder, "r");
  EXPECT_EQ(launch->capture_request->frame_id, "f");
  EXPECT_FALSE(launch->capture_request->third);
  EXPECT_EQ(launch->web_view_engine_version, "v");
  EXPECT_EQ(launch->text_typeface, (TextTypeface{"F", 400, 500, 600, 700}));
}

TEST(Launch, Faults) {
  struct Case {
    Bytes record;
    std::string text;
  };
  const std::vector<Case> cases = {
      {{0xA0}, "expected a launch with the wake window at byte 5"},
      {{0xA3, 0x00, 0x07, 0x02, 0x00, 0x03, 0x01}, "expected a launch with the wake message at byte 5"},
      {{0xA2, 0x00, 0x07, 0x01, 0x01}, "expected a launch with its purpose at byte 5"},
      {{0xA3, 0x00, 0x07, 0x01, 0x01, 0x02, 0x00}, "expected a launch with the app's activity at byte 5"},
      {{0xA3, 0x00, 0x07, 0x01, 0x01, 0x02, 0x02}, "expected a launch purpose at byte 11"},
      {{0xA4, 0x00, 0x07, 0x01, 0x01, 0x02, 0x00, 0x03, 0x02}, "expected an app activity at byte 13"},
      {{0xA2, 0x01, 0x07, 0x00, 0x01}, "expected record keys in ascending order at byte 8"},
      {{0x80}, "expected a map at byte 5"},
      {{0xA4, 0x00, 0x00, 0x01, 0x01, 0x02, 0x00, 0x03, 0x01}, "expected the value of a pointer, which is not zero at byte 7"},
      {minimal(5, {0x04, 0xA0}), "expected a capture request with a registry folder at byte 17"},
      {minimal(5, {0x04, 0xA1, 0x00, 0x61, 'r'}), "expected a capture request with a frame id at byte 17"},
      {minimal(5, {0x06, 0xA5, 0x00, 0x60, 0x01, 0x01, 0x02, 0x01, 0x03, 0x01, 0x04, 0x01}),
       "expected the name of a font family at byte 19"},
      {minimal(5, {0x06, 0xA5, 0x00, 0x61, 'F', 0x01, 0x00, 0x02, 0x01, 0x03, 0x01, 0x04, 0x01}),
       "expected a font weight from 1 to 999 at byte 22"},
      {minimal(5, {0x06, 0xA5, 0x00, 0x61, 'F', 0x01, 0x19, 0x03, 0xE8, 0x02, 0x01, 0x03, 0x01, 0x04, 0x01}),
       "expected a font weight from 1 to 999 at byte 22"},
      {minimal(5, {0x06, 0xA4, 0x00, 0x61, 'F', 0x01, 0x01, 0x02, 0x01, 0x04, 0x01}),
       "expected the key SEMIBOLD of `text_typeface` at byte 17"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(c.record), c.text);
}

TEST(Launch, WakeMessageRangeIsTheStartsToCheck) {
  // {0: 7, 1: 2^32, 2: 0, 3: 1}
  const Bytes record = {0xA4, 0x00, 0x07, 0x01, 0x1B, 0x00, 0x00, 0x00, 0x01,
                        0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x03, 0x01};
  auto decoded = decode_message(launch_message(record));
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(decoded->get_if<Launch>()->wake_message, 4294967296u);
}

// The wake window is read whole, in every width of its head, and becomes a
// descriptor only when a descriptor can be that number.
TEST(Launch, WakeWindowIsReadWholeAndMustBeADescriptor) {
  struct Case {
    Bytes head;
    std::uint64_t window;
    std::optional<int> descriptor;
  };
  const std::vector<Case> cases = {
      {{0x17}, 23, 23},
      {{0x18, 0xFF}, 255, 255},
      {{0x19, 0x01, 0x00}, 256, 256},
      {{0x19, 0x01, 0x2C}, 300, 300},
      {{0x1A, 0x00, 0x01, 0x00, 0x00}, 65536, 65536},
      {{0x1A, 0x7F, 0xFF, 0xFF, 0xFF}, 2147483647, 2147483647},
      {{0x1A, 0x80, 0x00, 0x00, 0x00}, 2147483648u, std::nullopt},
      {{0x1B, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x01, 0x00}, 4294967552u, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.window);
    Bytes record = {0xA4, 0x00};
    record.insert(record.end(), c.head.begin(), c.head.end());
    record.insert(record.end(), {0x01, 0x19, 0x80, 0x01, 0x02, 0x00, 0x03, 0x01});
    auto decoded = decode_message(launch_message(record));
    ASSERT_TRUE(decoded) << decoded.error();
    const Launch* launch = decoded->get_if<Launch>();
    ASSERT_NE(launch, nullptr);
    EXPECT_EQ(launch->wake_window, c.window);
    EXPECT_EQ(wake_descriptor(*launch), c.descriptor);
  }
}

}  // namespace
}  // namespace tavrin::drawing_wire
