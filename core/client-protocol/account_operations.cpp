#include "core/client-protocol/account_operations.h"

#include <cmath>
#include <iterator>
#include <type_traits>

namespace tavrin::client_protocol {
namespace {

namespace op = operation;
namespace ak = action_kind;

// A body object built key by key, in order.
class Body {
 public:
  Body& text(std::string key, std::string_view value) {
    object_.insert(std::move(key), json::JsonValue::from_str(value));
    return *this;
  }
  Body& flag(std::string key, bool value) {
    object_.insert(std::move(key), json::JsonValue::from_bool(value));
    return *this;
  }
  // A number that is not finite is written as null.
  Body& number(std::string key, double value) {
    object_.insert(std::move(key), std::isfinite(value) ? json::JsonValue::from_number(value) : json::JsonValue::null());
    return *this;
  }
  Body& value(std::string key, json::JsonValue value) {
    object_.insert(std::move(key), std::move(value));
    return *this;
  }
  Body& optional_text(std::string key, const std::optional<std::string>& value) {
    if (value) text(std::move(key), *value);
    return *this;
  }
  Body& optional_flag(std::string key, std::optional<bool> value) {
    if (value) flag(std::move(key), *value);
    return *this;
  }
  json::JsonObject take() { return std::move(object_); }

 private:
  json::JsonObject object_;
};

json::JsonValue consents(bool marketing) {
  return json::JsonValue::from_object(Body().flag("terms", true).flag("privacy", true).flag("marketing", marketing).take());
}

std::optional<OperationRequest> make(HttpMethod method, std::optional<ApiPath> path,
                                     std::optional<json::JsonObject> body = std::nullopt) {
  if (!path) return std::nullopt;
  return OperationRequest{method, std::move(*path), std::move(body)};
}

ApiPath fixed(std::string_view text) { return ApiPath::parse(text); }

// The bubble path: non-empty, no empty piece, no "." or "..".
std::optional<ApiPath> bubble_path(std::string_view path) {
  if (path.empty() || path.front() == '/' || path.back() == '/' || path.find("//") != std::string_view::npos) {
    return std::nullopt;
  }
  return ApiPath::push_path(fixed("api/bubbles"), path);
}

// "<base>/<id>/<word>" with the id one non-empty segment.
std::optional<ApiPath> id_path(std::string_view base, std::string_view id, std::string_view word = {}) {
  auto path = ApiPath::with_segment(fixed(base), id);
  if (!path || word.empty()) return path;
  return ApiPath::push_segment(std::move(*path), word);
}

std::optional<ApiPath> vault_item(std::string_view kind, std::string_view id) {
  return ApiPath::with_segment(ApiPath::parse(std::string("api/vault/") + std::string(kind)), id);
}

constexpr auto post = HttpMethod::post;
constexpr auto put = HttpMethod::put;
constexpr auto del = HttpMethod::del;

template <class... F>
struct Overload : F... {
  using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

}  // namespace

std::optional<OperationRequest> AccountOperation::request() const {
  return std::visit(
      Overload{
          [](const op::UpdateBubble& o) {
            return make(put, bubble_path(o.path), Body().text("title", o.title).text("content", o.content).take());
          },
          [](const op::DeleteBubble& o) { return make(del, bubble_path(o.path)); },
          [](const op::UpdateProfile& o) { return make(post, fixed("api/profile"), o.fields); },
          [](const op::RequestProfilePhone& o) {
            Body body;
            body.text("phone", o.phone);
            if (o.carrier && !o.carrier->empty()) body.text("carrier", *o.carrier);
            if (o.current_factor) {
              body.value("current_factor", json::JsonValue::from_object(Body()
                                                                            .text("method", o.current_factor->method)
                                                                            .text("challenge_id", o.current_factor->challenge_id)
                                                                            .text("code", o.current_factor->code)
                                                                            .take()));
            }
            return make(post, fixed("api/profile/phone/request"), body.take());
          },
          [](const op::VerifyProfilePhone& o) {
            return make(post, fixed("api/profile/phone/verify"), Body().text("code", o.code).text("phone", o.phone).take());
          },
          [](const op::ReportProfilePhoneNotReceived&) { return make(post, fixed("api/profile/phone/not-received")); },
          [](const op::DeleteProfileAvatar&) { return make(del, fixed("api/profile/avatar")); },
          [](const op::SendOnboardingConsents& o) {
            return make(post, fixed("api/onboarding/consents"),
                        Body().flag("terms", true).flag("privacy", true).flag("marketing", o.marketing).take());
          },
          [](const op::SendOnboardingRegion& o) {
            return make(post, fixed("api/onboarding/region"),
                        Body().number("latitude", o.latitude).number("longitude", o.longitude)
                            .text("region_name", o.region_name).take());
          },
          [](const op::JoinRegionWaitlist& o) {
            return make(post, fixed("api/onboarding/region-waitlist"),
                        Body().text("phone", o.phone).text("region", o.region).take());
          },
          [](const op::JoinInviteWaitlist&) { return make(post, fixed("api/onboarding/invite-waitlist")); },
          [](const op::SendOnboardingInviteCode& o) {
            return make(post, fixed("api/onboarding/invite-code"), Body().text("code", o.code).take());
          },
          [](const op::RedeemInviteCode& o) {
            return make(post, fixed("api/invite/code"), Body().text("code", o.code).take());
          },
          [](const op::CompleteOnboarding&) { return make(post, fixed("api/onboarding/complete")); },
          [](const op::UpdateAccountMarket& o) {
            Body body;
            body.text("market", o.market);
            if (o.marketing) body.value("consents", consents(*o.marketing));
            return make(put, fixed("api/account/market"), body.take());
          },
          [](const op::UpdateAccountConsents& o) {
            Body body;
            body.text("source", o.source).optional_flag("location_terms", o.location_terms)
                .optional_flag("model_training", o.model_training);
            if (o.legal_updates) body.flag("legal_updates", true);
            if (o.reconsent_kind) {
              json::JsonArray kinds;
              kinds.push_back(json::JsonValue::from_str(*o.reconsent_kind));
              body.value("reconsent_kinds", json::JsonValue::from_vec(std::move(kinds)));
            }
            return make(post, fixed("api/account/consents"), body.take());
          },
          [](const op::BeginAuthenticatorEnrollment&) { return make(post, fixed("api/account/authenticator/enrollment")); },
          [](const op::ConfirmAuthenticator& o) {
            return make(post, fixed("api/account/authenticator"),
                        Body().text("enrollment", o.enrollment).text("code", o.code).take());
          },
          [](const op::DisableAuthenticator& o) {
            return make(post, fixed("api/account/authenticator/disable"), Body().text("code", o.code).take());
          },
          [](const op::RotateAuthenticatorRecoveryCodes& o) {
            return make(post, fixed("api/account/authenticator/recovery-codes"), Body().text("code", o.code).take());
          },
          [](const op::BeginFactorProof& o) {
            return make(post, fixed("api/account/factor-proof"), Body().text("method", o.method).take());
          },
          [](const op::ConfirmFactorProof& o) {
            return make(post, fixed("api/account/factor-proof"),
                        Body().text("challenge_id", o.challenge_id).text("method", o.method).text("code", o.code).take());
          },
          [](const op::RevokeLoginSession& o) {
            return make(post, id_path("api/account/login-sessions", o.login_session_id, "revoke"));
          },
          [](const op::RevokeOtherLoginSessions&) { return make(post, fixed("api/account/login-sessions/revoke-others")); },
          [](const op::IssueRecoveryCodes&) { return make(post, fixed("api/account/recovery-codes")); },
          [](const op::ApproveSignInRequest& o) {
            return make(post, id_path("api/account/sign-in-requests", o.request_id, "approve"));
          },
          [](const op::DenySignInRequest& o) {
            return make(post, id_path("api/account/sign-in-requests", o.request_id, "deny"));
          },
          [](const op::RemovePasskey& o) { return make(del, id_path("api/account/passkeys", o.credential_id)); },
          [](const op::DeleteVaultLogin& o) { return make(del, vault_item("login", o.entry_id)); },
          [](const op::SaveVaultAddress& o) {
            return make(post, fixed("api/vault/address"),
                        Body().text("name", o.name).text("label", o.label).text("recipient", o.recipient)
                            .text("line1", o.line1).text("line2", o.line2).text("city", o.city).text("state", o.state)
                            .text("postal_code", o.postal_code).text("country", o.country).take());
          },
          [](const op::DeleteVaultAddress& o) { return make(del, vault_item("address", o.entry_id)); },
          [](const op::SaveVaultPhone& o) {
            return make(post, fixed("api/vault/phone"),
                        Body().text("name", o.name).text("label", o.label).text("number", o.number).take());
          },
          [](const op::DeleteVaultPhone& o) { return make(del, vault_item("phone", o.entry_id)); },
          [](const op::DeleteVaultPaymentCard& o) { return make(del, vault_item("payment_card", o.entry_id)); },
      },
      case_);
}

OperationAnswer AccountOperation::answer_kind() const {
  const std::size_t index = case_.index();
  if (index <= 1) return OperationAnswer::action_answer;
  if (index >= 28) return OperationAnswer::vault_answer;
  return OperationAnswer::account_answer;
}

std::string AccountActionKind::name() const {
  static constexpr const char* kNames[] = {
      "",
      "request_handoff",
      "cancel_handoff",
      "acknowledge_handoff_result",
      "end_phone_call",
      "create_scheduled_action",
      "toggle_scheduled_action",
      "delete_scheduled_action",
      "delete_file",
      "apply_control",
      "memory_archive_now",
      "charge_energy",
      "credit_ticket_use",
      "credit_balance_use",
      "credit_settings",
      "mark_seen",
      "redraw_color_combo",
      "set_color_combo",
      "level_up_character",
      "level_down_character",
      "character_say",
  };
  static_assert(std::size(kNames) == std::variant_size_v<Case>);
  if (const auto* named = std::get_if<ak::Named>(&case_)) return named->kind;
  return kNames[case_.index()];
}

json::JsonObject AccountActionKind::payload() const {
  return std::visit(
      Overload{
          [](const ak::Named& k) { return k.payload; },
          [](const ak::RequestHandoff& k) { return Body().text("name", k.name).take(); },
          [](const ak::CancelHandoff& k) { return Body().text("name", k.name).take(); },
          [](const ak::AcknowledgeHandoffResult& k) { return Body().text("name", k.name).take(); },
          [](const ak::EndPhoneCall& k) { return Body().text("call_id", k.call_id).take(); },
          [](const ak::CreateScheduledAction& k) { return Body().text("name", k.name).take(); },
          [](const ak::ToggleScheduledAction& k) { return Body().text("name", k.name).flag("paused", k.paused).take(); },
          [](const ak::DeleteScheduledAction& k) { return Body().text("name", k.name).take(); },
          [](const ak::DeleteFile& k) { return Body().text("path", k.path).take(); },
          [](const ak::ApplyControl& k) {
            return Body().text("path", k.path).text("item_id", k.item_id).value("new_value", k.new_value).take();
          },
          [](const ak::CreditTicketUse& k) {
            Body body;
            if (k.catalog_id && !k.catalog_id->empty()) body.text("catalog_id", *k.catalog_id);
            return body.take();
          },
          [](const ak::CreditSettings& k) {
            return Body()
                .optional_flag("credit_auto_use", k.credit_auto_use)
                .optional_flag("ticket_auto_use", k.ticket_auto_use)
                .optional_text("auto_use_order", k.auto_use_order)
                .optional_text("ticket_order", k.ticket_order)
                .take();
          },
          [](const ak::MarkSeen& k) { return Body().text("flag", k.flag).take(); },
          [](const ak::SetColorCombo& k) { return Body().text("combo_id", k.combo_id).take(); },
          [](const ak::CharacterSay& k) { return Body().text("text", k.text).take(); },
          [](const auto&) { return json::JsonObject(); },
      },
      case_);
}

}  // namespace tavrin::client_protocol
