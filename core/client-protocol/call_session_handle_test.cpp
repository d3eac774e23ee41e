#include "core/client-protocol/call_session_handle.h"

#include <gtest/gtest.h>

namespace tavrin::client_protocol::call_session {
namespace {

class Recorder final : public CallSessionMachine {
 public:
  std::vector<std::pair<CallInput, std::uint8_t>> steps;
  void step(const CallInput& input, std::uint8_t setting) override { steps.emplace_back(input, setting); }
};

CallInput input_of(std::uint8_t kind, std::string call_id = {}, std::string text = {}) {
  CallInput input;
  input.kind = kind;
  input.call_id = std::move(call_id);
  input.text = std::move(text);
  return input;
}

TEST(CallSessionHandle, MediaItemsAndControlsBecomeTheirInputs) {
  auto machine = std::make_shared<Recorder>();
  CallSessionHandle handle(machine);
  handle.submit_media_item(CallMediaItem{{""}});
  handle.submit_media_item(CallMediaItem{{"c", "hung up"}});
  handle.submit_media_item(CallMediaItem{});
  handle.submit_control_1(4, 9);
  handle.submit_control_6();
  ASSERT_EQ(machine->steps.size(), 5u);
  // One empty text is still a call id.
  EXPECT_EQ(machine->steps[0].first, input_of(kInputAnswered, ""));
  EXPECT_EQ(machine->steps[1].first, input_of(kInputEnded, "c", "hung up"));
  EXPECT_EQ(machine->steps[2].first, input_of(kInputAttached));
  EXPECT_EQ(machine->steps[3].first.kind, kInputControl);
  EXPECT_EQ(machine->steps[3].first.control, 1);
  EXPECT_EQ(machine->steps[3].first.bytes, (std::vector<std::uint8_t>{4, 9}));
  EXPECT_EQ(machine->steps[4].first.control, 6);
  EXPECT_TRUE(machine->steps[4].first.bytes.empty());
}

TEST(CallSessionHandle, CloseRunsBothInputsAndSettingsAlwaysPublish) {
  auto machine = std::make_shared<Recorder>();
  CallSessionHandle handle(machine);
  auto snapshots = handle.watch_snapshot();
  handle.set_setting(3);
  EXPECT_TRUE(snapshots.has_changed());
  EXPECT_EQ(snapshots.borrow_and_update()->setting, 3);
  // The same byte again still publishes.
  handle.set_setting(3);
  EXPECT_TRUE(snapshots.has_changed());
  const auto before = snapshots.borrow_and_update()->serial;

  // A session without a call still runs both closing inputs, with the
  // setting in force, and publishes once.
  handle.close();
  ASSERT_EQ(machine->steps.size(), 2u);
  EXPECT_EQ(machine->steps[0].first.kind, kInputDropCall);
  EXPECT_EQ(machine->steps[1].first.kind, kInputControl);
  EXPECT_EQ(machine->steps[1].first.control, kControlEnd);
  EXPECT_EQ(machine->steps[1].second, 3);
  EXPECT_EQ(snapshots.borrow_and_update()->serial, before + 1);
  EXPECT_FALSE(handle.watch_state().borrow()->has_value());
}

TEST(CallSessionHandle, CaptionsTakeThePortsValue) {
  auto machine = std::make_shared<Recorder>();
  std::optional<std::vector<std::uint8_t>> answer;
  CallSessionHandle handle(machine, [&answer](double) { return answer; });
  const CaptionRecord record{"a", "b", 7, 1};
  // No answer: the caption is dropped.
  handle.submit_caption(record, 1.5);
  EXPECT_TRUE(machine->steps.empty());
  // An empty answer gives zeros; a value is carried as it came.
  answer = std::vector<std::uint8_t>{};
  handle.submit_caption(record, 1.5);
  std::vector<std::uint8_t> value(16);
  for (std::size_t i = 0; i < value.size(); ++i) value[i] = static_cast<std::uint8_t>(i + 1);
  answer = value;
  handle.submit_caption(record, 2.5);
  ASSERT_EQ(machine->steps.size(), 2u);
  EXPECT_EQ(machine->steps[0].first.kind, kInputCaption);
  EXPECT_EQ(machine->steps[0].first.caption, record);
  EXPECT_EQ(machine->steps[0].first.value, (std::array<std::uint8_t, 16>{}));
  EXPECT_EQ(std::vector<std::uint8_t>(machine->steps[1].first.value.begin(), machine->steps[1].first.value.end()),
            value);
  // Without a port every caption is dropped.
  CallSessionHandle bare(machine);
  bare.submit_caption(record, 1);
  EXPECT_EQ(machine->steps.size(), 2u);
}

}  // namespace
}  // namespace tavrin::client_protocol::call_session
