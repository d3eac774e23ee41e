// Feeds arbitrary answer bodies to the readers of sign-in and account answers:
// the first byte picks the status, the rest is the body. Also reads the text as
// a JWT, a stored login session, a rejected bearer and a screen-data header,
// and as the stored user-confirmation key document and owed-removals record.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/client-protocol/account_requests.h"
#include "core/client-protocol/jwt_claims.h"
#include "core/client-protocol/key_item_store.h"
#include "core/client-protocol/login_answers.h"
#include "core/client-protocol/login_session_machine.h"
#include "core/client-protocol/user_confirmation.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavrin::client_protocol;
  if (size == 0) return 0;
  static constexpr std::uint16_t kStatuses[] = {200, 204, 400, 401, 403, 404, 409, 503};
  HttpAnswer answer;
  answer.head.status = kStatuses[data[0] % 8];
  answer.body = std::vector<std::uint8_t>(data + 1, data + size);
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  const tavrin::Expected<HttpAnswer, TransportError> sent = answer;
  if (auto outcome = map_login_answer(sent)) {
    (void)read_login_session_outcome(*outcome);
    (void)read_refreshed_tokens(*outcome);
    (void)read_sign_in_request_answer(outcome->object);
    (void)read_issued_session(outcome->object, 0);
    (void)read_sign_in_request_state(outcome->object);
  } else {
    (void)outcome.error().is_request_gone();
  }
  (void)read_confirmation_challenge(answer);
  (void)is_update_required(answer);
  (void)screen_data_names(text);
  (void)base64url_decode(text);
  if (auto claims = jwt_claims(text)) {
    (void)jwt_subject(*claims);
    (void)jwt_lifetime(*claims);
  }
  ClientContext client;
  (void)issued_for_this_client(client, text);
  (void)authorized_http_request(std::string("u1"), HttpRequest{}, text);
  const std::span<const std::uint8_t> body(data + 1, size - 1);
  (void)read_login_session_item(body);
  (void)UserConfirmationKey::parse(body);
  const OwedRemovals owed = read_owed_removals_record(body);
  if (read_owed_removals_record(owed_removals_record(owed.representations)).representations !=
      owed.representations) {
    __builtin_trap();
  }

  login_session::SessionState state;
  (void)login_session::step(state, login_session::Adopt{LoginAnswer{"u1", "t", std::string(text), 0}}, 1000);
  (void)login_session::step(state, login_session::RejectedToken{std::string(text), 1}, 2000);
  (void)login_session::step(state, login_session::TokenRequest{std::nullopt, 2}, 3000);
  return 0;
}
