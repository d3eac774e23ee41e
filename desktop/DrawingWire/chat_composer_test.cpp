#include "desktop/DrawingWire/chat_composer.h"

#include <gtest/gtest.h>

#include "desktop/WireBytes/testing/cbor_builder.h"

namespace tavrin::desktop::drawing_wire {
namespace {

using testing::C;

std::variant<ChatRoomComposer, DrawingWireFault> read_composer(const C& c) {
  try {
    DrawingWireReader reader(c.bytes());
    auto v = decode::chat_composer(reader);
    reader.finish();
    return v;
  } catch (const DrawingWireException& e) {
    return e.fault();
  }
}

std::string fault_text(const std::variant<ChatRoomComposer, DrawingWireFault>& got) {
  if (const auto* f = std::get_if<DrawingWireFault>(&got)) {
    if (const auto* m = std::get_if<Malformed>(f)) return m->expected;
    return to_string(*f);
  }
  return "none";
}

C labels() {
  std::vector<C> ten;
  for (int i = 0; i < 10; ++i) ten.push_back(C::t("l" + std::to_string(i)));
  return C::arr(ten);
}
C dictation() { return C::map({{0, C::u(0)}, {1, C::t("pill")}, {2, C::t("cancel")}, {3, C::u(1)}}); }

// A state with every required key; `send` and `queue` vary, `drop` leaves keys out.
C state(std::uint64_t send, C queue, std::vector<std::uint64_t> drop = {}) {
  std::vector<std::pair<std::uint64_t, C>> entries = {{0, C::t("Message")}, {1, C::u(0)}, {3, C::u(send)},
                                                      {5, labels()},        {6, C::u(1)}, {7, queue},
                                                      {8, dictation()}};
  std::vector<std::uint8_t> bytes;
  std::size_t count = 0;
  for (const auto& e : entries) count += std::find(drop.begin(), drop.end(), e.first) == drop.end() ? 1 : 0;
  wire_bytes::append_head(bytes, 0xA0, count);
  for (const auto& [k, v] : entries) {
    if (std::find(drop.begin(), drop.end(), k) != drop.end()) continue;
    wire_bytes::append_head(bytes, 0x00, k);
    bytes.insert(bytes.end(), v.bytes().begin(), v.bytes().end());
  }
  return C::raw(bytes);
}

C composer(C s, C change = C::null()) { return C::arr({C::u(1), std::move(s), std::move(change)}); }

TEST(ChatComposerDecoder, PresenceSendAndBodyChanges) {
  EXPECT_EQ(read_composer(C::arr({C::u(0)})), (std::variant<ChatRoomComposer, DrawingWireFault>(ChatRoomComposer())));
  auto present = read_composer(composer(state(2, C::map({{0, C::u(0)}}))));
  ASSERT_EQ(fault_text(present), "none");
  const auto& p = *std::get<ChatRoomComposer>(present);
  EXPECT_EQ(p.state.send, ChatRoomComposerSend::AwaitingRow);
  EXPECT_FALSE(p.state.attachments.open_limit);
  EXPECT_TRUE(p.state.attachments.queued.empty());
  EXPECT_FALSE(p.body_change);
  EXPECT_EQ(p.state.labels[9], "l9");
  auto disabled = read_composer(composer(state(3, C::map({{0, C::u(0)}})), C::arr({C::u(1), C::u(4)})));
  EXPECT_EQ(std::get<ChatRoomComposer>(disabled)->state.send, ChatRoomComposerSend::Disabled);
  EXPECT_EQ(std::get<ChatRoomComposer>(disabled)->body_change, ChatRoomComposerBodyChange(BodyRemoveLeading{4}));
  EXPECT_EQ(fault_text(read_composer(composer(state(3, C::map({{0, C::u(0)}})), C::arr({C::u(3), C::t("x")})))),
            "a case of the composer's body change");
  EXPECT_EQ(fault_text(read_composer(C::arr({C::u(2)}))), "a case of a feed's composer");
}

TEST(ChatComposerDecoder, AttachmentQueuesAndRequiredKeys) {
  auto open = read_composer(composer(state(1, C::map({{0, C::u(1)}, {3, C::u(10)}}))));
  EXPECT_EQ(std::get<ChatRoomComposer>(open)->state.attachments.open_limit, 10);
  EXPECT_EQ(fault_text(read_composer(composer(state(1, C::map({{0, C::u(1)}}))))),
            "an open control with its photo picker's limit");
  EXPECT_EQ(fault_text(read_composer(composer(state(1, C::map({{0, C::u(0)}, {3, C::u(10)}}))))),
            "a closed control without a photo picker's limit");
  for (std::uint64_t limit : {0u, 256u}) {
    EXPECT_EQ(fault_text(read_composer(composer(state(1, C::map({{0, C::u(1)}, {3, C::u(limit)}}))))),
              "a photo picker's limit of 1 to 255");
  }
  C queued = C::map({{0, C::t("a1")}, {1, C::t("report")}, {2, C::t("pdf")}, {3, C::u(2)}, {4, C::u(1)}, {6, C::t("PDF")}});
  auto with_queue = read_composer(composer(state(1, C::map({{0, C::u(0)}, {1, C::arr({queued})}}))));
  ASSERT_EQ(fault_text(with_queue), "none");
  const auto& a = std::get<ChatRoomComposer>(with_queue)->state.attachments.queued.at(0);
  EXPECT_EQ(a.state, ChatRoomComposerAttachmentState::Uploaded);
  EXPECT_FALSE(a.first_flag);
  EXPECT_FALSE(a.second_flag);

  EXPECT_EQ(fault_text(read_composer(composer(state(1, C::map({{0, C::u(0)}}), {8})))), "a composer with its dictation");
  EXPECT_EQ(fault_text(read_composer(composer(state(1, C::map({{0, C::u(0)}}), {0, 8})))), "a composer with a placeholder");
}

}  // namespace
}  // namespace tavrin::desktop::drawing_wire
