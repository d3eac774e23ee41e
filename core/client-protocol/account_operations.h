#pragma once

// The account operations the user makes through the account API (bubbles,
// profile and phone, onboarding, market and consents, authenticator, factor
// proofs, login sessions, recovery codes, sign-in requests, passkeys, vault)
// and the account action kinds posted to "api/actions", each turned into its
// request: method, path and a JSON body whose keys keep a fixed order. An
// absent optional value is left out of a body, never written as null.
//
// Plain values and pure functions; no thread affinity.

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>

#include "core/base/json_value.h"
#include "core/client-protocol/http_request.h"
#include "core/client-protocol/url_paths.h"

namespace tavrin::client_protocol {

namespace operation {
struct UpdateBubble {
  std::string path, title, content;
};
struct DeleteBubble {
  std::string path;
};
struct UpdateProfile {
  json::JsonObject fields;
};
struct CurrentFactor {
  std::string method, challenge_id, code;
};
struct RequestProfilePhone {
  std::string phone;
  std::optional<std::string> carrier;
  std::optional<CurrentFactor> current_factor;
};
struct VerifyProfilePhone {
  std::string code, phone;
};
struct ReportProfilePhoneNotReceived {};
struct DeleteProfileAvatar {};
struct SendOnboardingConsents {
  bool marketing = false;
};
struct SendOnboardingRegion {
  std::string region_name;
  double latitude = 0, longitude = 0;
};
struct JoinRegionWaitlist {
  std::string phone, region;
};
struct JoinInviteWaitlist {};
struct SendOnboardingInviteCode {
  std::string code;
};
struct RedeemInviteCode {
  std::string code;
};
struct CompleteOnboarding {};
struct UpdateAccountMarket {
  std::string market;
  std::optional<bool> marketing;
};
struct UpdateAccountConsents {
  std::string source;
  std::optional<bool> location_terms, model_training;
  bool legal_updates = false;
  std::optional<std::string> reconsent_kind;
};
struct BeginAuthenticatorEnrollment {};
struct ConfirmAuthenticator {
  std::string enrollment, code;
};
struct DisableAuthenticator {
  std::string code;
};
struct RotateAuthenticatorRecoveryCodes {
  std::string code;
};
struct BeginFactorProof {
  std::string method;
};
struct ConfirmFactorProof {
  std::string challenge_id, method, code;
};
struct RevokeLoginSession {
  std::string login_session_id;
};
struct RevokeOtherLoginSessions {};
struct IssueRecoveryCodes {};
struct ApproveSignInRequest {
  std::string request_id;
};
struct DenySignInRequest {
  std::string request_id;
};
struct RemovePasskey {
  std::string credential_id;
};
struct DeleteVaultLogin {
  std::string entry_id;
};
struct SaveVaultAddress {
  std::string name, label, recipient, line1, line2, city, state, postal_code, country;
};
struct DeleteVaultAddress {
  std::string entry_id;
};
struct SaveVaultPhone {
  std::string name, label, number;
};
struct DeleteVaultPhone {
  std::string entry_id;
};
struct DeleteVaultPaymentCard {
  std::string entry_id;
};
}  // namespace operation

// One account operation's request: the method, the path under the API origin
// and the body (absent: no body at all).
struct OperationRequest {
  HttpMethod method = HttpMethod::post;
  ApiPath path;
  std::optional<json::JsonObject> body;
};

// How an operation's answer is read: an action answer (bubbles), adopted as
// an account answer and handed back when a non-empty object, or handed back
// when a non-empty object (vault).
enum class OperationAnswer : std::uint8_t { action_answer, account_answer, vault_answer };

class AccountOperation {
 public:
  using Case = std::variant<
      operation::UpdateBubble, operation::DeleteBubble, operation::UpdateProfile, operation::RequestProfilePhone,
      operation::VerifyProfilePhone, operation::ReportProfilePhoneNotReceived, operation::DeleteProfileAvatar,
      operation::SendOnboardingConsents, operation::SendOnboardingRegion, operation::JoinRegionWaitlist,
      operation::JoinInviteWaitlist, operation::SendOnboardingInviteCode, operation::RedeemInviteCode,
      operation::CompleteOnboarding, operation::UpdateAccountMarket, operation::UpdateAccountConsents,
      operation::BeginAuthenticatorEnrollment, operation::ConfirmAuthenticator, operation::DisableAuthenticator,
      operation::RotateAuthenticatorRecoveryCodes, operation::BeginFactorProof, operation::ConfirmFactorProof,
      operation::RevokeLoginSession, operation::RevokeOtherLoginSessions, operation::IssueRecoveryCodes,
      operation::ApproveSignInRequest, operation::DenySignInRequest, operation::RemovePasskey,
      operation::DeleteVaultLogin, operation::SaveVaultAddress, operation::DeleteVaultAddress,
      operation::SaveVaultPhone, operation::DeleteVaultPhone, operation::DeleteVaultPaymentCard>;

  template <class T, class = std::enable_if_t<std::is_constructible_v<Case, T>>>
  AccountOperation(T value) : case_(std::move(value)) {}  // NOLINT(runtime/explicit)

  [[nodiscard]] const Case& value() const { return case_; }
  // The request; none when an id is empty, a bubble path is empty or holds an
  // empty piece, or a segment is "." or "..".
  [[nodiscard]] std::optional<OperationRequest> request() const;
  [[nodiscard]] OperationAnswer answer_kind() const;

 private:
  Case case_;
};

namespace action_kind {
struct Named {
  std::string kind;
  json::JsonObject payload;
};
struct RequestHandoff {
  std::string name;
};
struct CancelHandoff {
  std::string name;
};
struct AcknowledgeHandoffResult {
  std::string name;
};
struct EndPhoneCall {
  std::string call_id;
};
struct CreateScheduledAction {
  std::string name;
};
struct ToggleScheduledAction {
  std::string name;
  bool paused = false;
};
struct DeleteScheduledAction {
  std::string name;
};
struct DeleteFile {
  std::string path;
};
struct ApplyControl {
  std::string path, item_id;
  json::JsonValue new_value;
};
struct MemoryArchiveNow {};
struct ChargeEnergy {};
struct CreditTicketUse {
  std::optional<std::string> catalog_id;
};
struct CreditBalanceUse {};
struct CreditSettings {
  std::optional<bool> credit_auto_use, ticket_auto_use;
  std::optional<std::string> auto_use_order, ticket_order;
};
struct MarkSeen {
  std::string flag;
};
struct RedrawColorCombo {};
struct SetColorCombo {
  std::string combo_id;
};
struct LevelUpCharacter {};
struct LevelDownCharacter {};
struct CharacterSay {
  std::string text;
};
}  // namespace action_kind

class AccountActionKind {
 public:
  using Case = std::variant<action_kind::Named, action_kind::RequestHandoff, action_kind::CancelHandoff,
                            action_kind::AcknowledgeHandoffResult, action_kind::EndPhoneCall,
                            action_kind::CreateScheduledAction, action_kind::ToggleScheduledAction,
                            action_kind::DeleteScheduledAction, action_kind::DeleteFile, action_kind::ApplyControl,
                            action_kind::MemoryArchiveNow, action_kind::ChargeEnergy, action_kind::CreditTicketUse,
                            action_kind::CreditBalanceUse, action_kind::CreditSettings, action_kind::MarkSeen,
                            action_kind::RedrawColorCombo, action_kind::SetColorCombo,
                            action_kind::LevelUpCharacter, action_kind::LevelDownCharacter,
                            action_kind::CharacterSay>;

  template <class T, class = std::enable_if_t<std::is_constructible_v<Case, T>>>
  AccountActionKind(T value) : case_(std::move(value)) {}  // NOLINT(runtime/explicit)

  [[nodiscard]] const Case& value() const { return case_; }
  // The wire name sent as "kind".
  [[nodiscard]] std::string name() const;
  // The payload object, keys in their fixed order.
  [[nodiscard]] json::JsonObject payload() const;

 private:
  Case case_;
};

}  // namespace tavrin::client_protocol
