#include "core/client-protocol/account_operations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/base/json_text.h"

namespace tavrin::client_protocol {
namespace {

namespace op = operation;
namespace ak = action_kind;

// "METHOD url body" of an operation's request under the origin "o", or
// "none".
std::string describe(const AccountOperation& operation) {
  auto request = operation.request();
  if (!request) return "none";
  std::string out = std::string(method_text(request->method)) + " " + request->path.to_url("o");
  if (request->body) out += " " + json::to_text(json::JsonValue::from_object(*request->body));
  return out;
}

json::JsonObject object_of(std::string_view text) {
  auto parsed = json::parse(text);
  EXPECT_TRUE(parsed && parsed->as_object());
  return parsed && parsed->as_object() ? *parsed->as_object() : json::JsonObject();
}

TEST(AccountOperationsTest, OperationsBecomeTheirRequests) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::pair<AccountOperation, std::string> cases[] = {
      {op::UpdateBubble{"a/b", "t", "c"}, R"(PUT o/api/bubbles/a/b {"title":"t","content":"c"})"},
      {op::UpdateBubble{"a//b", "t", "c"}, "none"},
      {op::UpdateBubble{"/a", "t", "c"}, "none"},
      {op::UpdateBubble{"a/", "t", "c"}, "none"},
      {op::DeleteBubble{""}, "none"},
      {op::DeleteBubble{"x/../y"}, "none"},
      {op::DeleteBubble{"x y"}, "DELETE o/api/bubbles/x%20y"},
      {op::UpdateProfile{object_of(R"({"z":1,"a":"b"})")}, R"(POST o/api/profile {"z":1,"a":"b"})"},
      {op::RequestProfilePhone{"+821012345678", "", std::nullopt},
       R"(POST o/api/profile/phone/request {"phone":"+821012345678"})"},
      {op::RequestProfilePhone{"p", "kt", op::CurrentFactor{"totp", "c1", "123"}},
       R"(POST o/api/profile/phone/request {"phone":"p","carrier":"kt","current_factor":{"method":"totp","challenge_id":"c1","code":"123"}})"},
      {op::ReportProfilePhoneNotReceived{}, "POST o/api/profile/phone/not-received"},
      {op::DeleteProfileAvatar{}, "DELETE o/api/profile/avatar"},
      {op::SendOnboardingConsents{true},
       R"(POST o/api/onboarding/consents {"terms":true,"privacy":true,"marketing":true})"},
      {op::SendOnboardingRegion{"Seoul", nan, 127.5},
       R"(POST o/api/onboarding/region {"latitude":null,"longitude":127.5,"region_name":"Seoul"})"},
      {op::UpdateAccountMarket{"kr", std::nullopt}, R"(PUT o/api/account/market {"market":"kr"})"},
      {op::UpdateAccountMarket{"kr", false},
       R"(PUT o/api/account/market {"market":"kr","consents":{"terms":true,"privacy":true,"marketing":false}})"},
      {op::UpdateAccountConsents{"settings", std::nullopt, std::nullopt, false, std::nullopt},
       R"(POST o/api/account/consents {"source":"settings"})"},
      {op::UpdateAccountConsents{"s", true, false, true, "terms"},
       R"(POST o/api/account/consents {"source":"s","location_terms":true,"model_training":false,"legal_updates":true,"reconsent_kinds":["terms"]})"},
      {op::ConfirmFactorProof{"c", "sms", "1"},
       R"(POST o/api/account/factor-proof {"challenge_id":"c","method":"sms","code":"1"})"},
      {op::RevokeLoginSession{"a/b"}, "POST o/api/account/login-sessions/a%2Fb/revoke"},
      {op::RevokeLoginSession{".."}, "none"},
      {op::RevokeLoginSession{""}, "none"},
      {op::DenySignInRequest{"r1"}, "POST o/api/account/sign-in-requests/r1/deny"},
      {op::RemovePasskey{"cred"}, "DELETE o/api/account/passkeys/cred"},
      {op::DeleteVaultPaymentCard{"e1"}, "DELETE o/api/vault/payment_card/e1"},
      {op::SaveVaultPhone{"n", "l", "1"}, R"(POST o/api/vault/phone {"name":"n","label":"l","number":"1"})"},
      {op::SaveVaultAddress{"n", "l", "r", "1", "", "c", "s", "p", "KR"},
       R"(POST o/api/vault/address {"name":"n","label":"l","recipient":"r","line1":"1","line2":"","city":"c","state":"s","postal_code":"p","country":"KR"})"},
  };
  for (const auto& [operation, expected] : cases) EXPECT_EQ(describe(operation), expected);

  EXPECT_EQ(AccountOperation(op::DeleteBubble{"a"}).answer_kind(), OperationAnswer::action_answer);
  EXPECT_EQ(AccountOperation(op::UpdateProfile{}).answer_kind(), OperationAnswer::account_answer);
  EXPECT_EQ(AccountOperation(op::RemovePasskey{"x"}).answer_kind(), OperationAnswer::account_answer);
  EXPECT_EQ(AccountOperation(op::DeleteVaultLogin{"x"}).answer_kind(), OperationAnswer::vault_answer);
}

TEST(AccountOperationsTest, ActionKindsNameThemselvesAndBuildTheirPayloads) {
  const std::pair<AccountActionKind, std::string> cases[] = {
      {ak::Named{"custom", object_of(R"({"b":1,"a":[2]})")}, R"(custom {"b":1,"a":[2]})"},
      {ak::ToggleScheduledAction{"n", true}, R"(toggle_scheduled_action {"name":"n","paused":true})"},
      {ak::ApplyControl{"p", "i", json::JsonValue::from_number(3)},
       R"(apply_control {"path":"p","item_id":"i","new_value":3})"},
      {ak::MemoryArchiveNow{}, "memory_archive_now {}"},
      {ak::CreditTicketUse{""}, "credit_ticket_use {}"},
      {ak::CreditTicketUse{"c"}, R"(credit_ticket_use {"catalog_id":"c"})"},
      {ak::CreditSettings{false, std::nullopt, std::nullopt, std::nullopt},
       R"(credit_settings {"credit_auto_use":false})"},
      {ak::CreditSettings{std::nullopt, true, "", "t"},
       R"(credit_settings {"ticket_auto_use":true,"auto_use_order":"","ticket_order":"t"})"},
      {ak::EndPhoneCall{"c1"}, R"(end_phone_call {"call_id":"c1"})"},
      {ak::CharacterSay{"hi"}, R"(character_say {"text":"hi"})"},
      {ak::LevelDownCharacter{}, "level_down_character {}"},
  };
  for (const auto& [kind, expected] : cases) {
    EXPECT_EQ(kind.name() + " " + json::to_text(json::JsonValue::from_object(kind.payload())), expected);
  }
}

}  // namespace
}  // namespace tavrin::client_protocol
