// Feeds arbitrary answers to the readers of account API answers: upload
// answers, action status answers and action events, action answers, and the
// phone-call records of screen documents, and the environment document
// carried in an answer, and "room" events. The first byte picks the status and
// the kind (and whether the body was kept), the rest is the body.

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/base/json_text.h"
#include "core/client-protocol/action_answers.h"
#include "core/client-protocol/action_machine.h"
#include "core/client-protocol/attachment_answers.h"
#include "core/client-protocol/environment_document.h"
#include "core/client-protocol/room_event.h"
#include "core/client-protocol/screen_sources.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavrin::client_protocol;
  if (size == 0) return 0;
  static constexpr std::uint16_t kStatuses[] = {200, 201, 401, 413, 429, 503, 404, 500};
  const std::span<const std::uint8_t> body(data + 1, size - 1);
  HttpAnswer answer;
  answer.head.status = kStatuses[data[0] % 8];
  if ((data[0] & 0x80) == 0) answer.body = std::vector<std::uint8_t>(body.begin(), body.end());
  const auto kind = static_cast<attachment::UploadKind>((data[0] >> 3) % 3);
  if (auto read = attachment::parse_upload_answer(kind, answer)) {
    (void)read->size();
  } else {
    (void)read.error().code();
    (void)read.error().may_succeed_later();
  }

  (void)read_action_status(body);
  (void)ActionAnswer::from_body(body);
  if (auto event = versioned_event(body)) (void)read_action_status(*event);
  if (auto parsed = tavrin::json::parse(body)) {
    (void)PhoneCallRecord::from_json(*parsed);
    if (const auto* items = parsed->as_array()) {
      for (const auto& item : *items) (void)PhoneCallRecord::from_json(item);
    }
  }

  if (auto lifted = environment_document::from_answer(body)) (void)lifted->size();
  if (auto room = RoomEvent::from_json(body)) (void)room->room_id.size();

  // The machine over an event and a post answer of one pending action.
  ActionState state;
  (void)step_actions(state, action_input::Submit{"a", action_kind::ChargeEnergy{}}, 1.0);
  (void)step_actions(state, action_input::Event{std::vector<std::uint8_t>(body.begin(), body.end())}, 1.0);
  (void)step_actions(state, action_input::SendAnswered{"a", std::vector<std::uint8_t>(body.begin(), body.end()), 0},
                     1.0);
  return 0;
}
