#include "core/client-protocol/call_session_handle.h"

#include <algorithm>

namespace tavrin::client_protocol::call_session {

namespace {

// Keeps the session at rest: every input is taken without effect.
class StandingMachine final : public CallSessionMachine {
 public:
  void step(const CallInput&, std::uint8_t) override {}
};

CallInput control(std::uint8_t sub_kind, std::vector<std::uint8_t> bytes = {}) {
  CallInput input;
  input.kind = kInputControl;
  input.control = sub_kind;
  input.bytes = std::move(bytes);
  return input;
}

}  // namespace

CallSessionHandle::CallSessionHandle(std::shared_ptr<CallSessionMachine> machine, CaptionValuePort caption_value)
    : machine_(machine ? std::move(machine) : std::make_shared<StandingMachine>()),
      caption_value_(std::move(caption_value)),
      snapshot_(CallSnapshot{0, 0, machine_->settled_word()}) {}

runtime::Async<void> CallSessionHandle::wait_change() const {
  auto snapshots = snapshot_.subscribe();
  for (;;) {
    if (snapshots.borrow_and_update()->settled != 0) co_return;
    if (!co_await snapshots.changed()) co_return;
  }
}

void CallSessionHandle::submit_event(const client_runtime::AccountEvent& event) {
  const auto made = client_runtime::call_session_input(event);
  if (!made) return;
  CallInput input;
  input.kind = made->input;
  input.call_id = made->call_id;
  input.text = made->reason;
  submit(std::move(input));
}

void CallSessionHandle::submit_media_item(const CallMediaItem& item) {
  CallInput input;
  if (item.texts.size() >= 2) {
    input.kind = kInputEnded;
    input.call_id = item.texts[0];
    input.text = item.texts[1];
  } else if (item.texts.size() == 1) {
    input.kind = kInputAnswered;
    input.call_id = item.texts[0];
  } else {
    input.kind = kInputAttached;
  }
  submit(std::move(input));
}

void CallSessionHandle::submit_control_1(std::uint8_t first, std::uint8_t second) {
  submit(control(1, {first, second}));
}
void CallSessionHandle::submit_control_3(std::uint8_t byte) { submit(control(3, {byte})); }
void CallSessionHandle::submit_control_5(std::uint8_t byte) { submit(control(5, {byte})); }
void CallSessionHandle::submit_control_6() { submit(control(6)); }
void CallSessionHandle::submit_control_7() { submit(control(7)); }

void CallSessionHandle::submit_caption(CaptionRecord record, double time) {
  if (!caption_value_) return;
  const auto value = caption_value_(time);
  if (!value) return;
  CallInput input;
  input.kind = kInputCaption;
  input.caption = std::move(record);
  std::copy_n(value->begin(), std::min(value->size(), input.value.size()), input.value.begin());
  submit(std::move(input));
}

void CallSessionHandle::set_setting(std::uint8_t setting) { run({}, setting); }

void CallSessionHandle::close() {
  CallInput drop;
  drop.kind = kInputDropCall;
  run({std::move(drop), control(kControlEnd)}, std::nullopt);
}

void CallSessionHandle::submit(CallInput input) {
  std::vector<CallInput> inputs;
  inputs.push_back(std::move(input));
  run(std::move(inputs), std::nullopt);
}

void CallSessionHandle::run(std::vector<CallInput> inputs, std::optional<std::uint8_t> setting) {
  CallSnapshot snapshot;
  {
    std::lock_guard lock(mutex_);
    if (setting) setting_ = *setting;
    for (const CallInput& input : inputs) machine_->step(input, setting_);
    snapshot.serial = ++published_;
    snapshot.setting = setting_;
    snapshot.settled = machine_->settled_word();
  }
  // Two passes may publish in either order once the lock is gone: a later
  // snapshot is never replaced by an earlier one.
  (void)snapshot_.send_if_modified([&snapshot](CallSnapshot& held) {
    if (held.serial >= snapshot.serial) return false;
    held = snapshot;
    return true;
  });
}

}  // namespace tavrin::client_protocol::call_session
