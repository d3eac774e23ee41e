#include "core/client-protocol/account_scope_machine.h"

#include <algorithm>
#include <sstream>

namespace tavrin::client_protocol::account_scope {
namespace {

template <class... F>
struct Overload : F... {
  using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

std::string number_text(double value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

std::string document_text(const std::optional<AccountDocument>& document) {
  if (!document) return "none";
  return "rev" + std::to_string(document->revision);
}

std::string result_text(const KindWaiterResult& result) {
  switch (result.kind) {
    case KindWaiterResult::Kind::ok: return "ok";
    case KindWaiterResult::Kind::ended: return "ended";
    case KindWaiterResult::Kind::failed: return "failed:" + result.code;
  }
  return "?";
}

}  // namespace

const char* submission_kind_name(SubmissionKind kind) {
  switch (kind) {
    case SubmissionKind::display_name: return "display_name";
    case SubmissionKind::birthday: return "birthday";
    case SubmissionKind::character_name: return "character_name";
  }
  return "display_name";
}

json::JsonValue Submission::to_json() const {
  json::JsonObject object;
  object.insert("kind", json::JsonValue::from_str(submission_kind_name(kind)));
  object.insert("value", json::JsonValue::from_str(value));
  object.insert("target", json::JsonValue::from_str(target));
  return json::JsonValue::from_object(std::move(object));
}

json::JsonValue submissions_to_json(const std::vector<Submission>& list) {
  json::JsonArray items;
  items.reserve(list.size());
  for (const auto& submission : list) items.push_back(submission.to_json());
  return json::JsonValue::from_vec(std::move(items));
}

RetrySchedule loading_schedule() { return RetrySchedule({1, 2, 5, 15, 30}, 30); }

std::string describe(const ScopeEffect& effect) {
  return std::visit(
      Overload{
          [](const effect::FetchDocument& e) { return "FetchDocument(" + std::to_string(e.token) + ")"; },
          [](const effect::SendSubmission& e) {
            return "SendSubmission(" + e.submission.value + "," + std::to_string(e.token) + ")";
          },
          [](const effect::ArmRetryTimer& e) { return "ArmRetryTimer(" + number_text(e.delay) + ")"; },
          [](const effect::CancelRetryTimer&) { return std::string("CancelRetryTimer"); },
          [](const effect::SaveDocument& e) { return "SaveDocument(" + document_text(e.document) + ")"; },
          [](const effect::SaveSubmissions& e) {
            std::string out = "SaveSubmissions(";
            for (std::size_t i = 0; i < e.submissions.size(); ++i) {
              if (i != 0) out += ",";
              out += e.submissions[i].value;
            }
            return out + ")";
          },
          [](const effect::Changed&) { return std::string("Changed"); },
          [](const effect::SubmissionSucceeded& e) { return "SubmissionSucceeded(" + e.submission.value + ")"; },
          [](const effect::SubmissionRejected& e) {
            return "SubmissionRejected(" + e.submission.value + "," + e.code + ")";
          },
          [](const effect::SubmissionsChanged&) { return std::string("SubmissionsChanged"); },
          [](const effect::AnswerDocumentWaiter& e) {
            return "AnswerDocumentWaiter(" + std::to_string(e.waiter) + "," + document_text(e.document) + ")";
          },
          [](const effect::AnswerKindWaiter& e) {
            return "AnswerKindWaiter(" + std::to_string(e.waiter) + "," + result_text(e.result) + ")";
          },
          [](const effect::Ended&) { return std::string("Ended"); },
          [](const effect::EndedWithReason& e) { return "EndedWithReason(" + std::to_string(e.reason) + ")"; },
      },
      effect);
}

void AccountScopeMachine::begin_scope(bool never_loaded) {
  scope_.emplace();
  scope_->never_loaded = never_loaded;
}

class AccountScopeMachine::Step {
 public:
  Step(AccountScopeMachine& m, double jitter) : m_(m), s_(*m.scope_), jitter_(jitter) {}

  std::vector<ScopeEffect> take() { return std::move(effects_); }
  void emit(ScopeEffect effect) { effects_.push_back(std::move(effect)); }

  void ensure_pass() {
    if (s_.pass) return;
    const std::uint64_t token = ++m_.token_counter_;
    s_.pass = Pass{token, {}};
    emit(effect::FetchDocument{token});
  }

  void apply_document(const AccountDocument& d) {
    if (d.account_id != m_.account_id_) return;
    bool accept = false;
    if (!s_.applied) {
      accept = true;
    } else if (!s_.epoch) {
      accept = d.revision > s_.revision || d.epoch.has_value();
    } else if (d.epoch && *d.epoch != *s_.epoch) {
      accept = *d.epoch > *s_.epoch;
    } else {
      accept = d.revision > s_.revision;
    }
    if (!accept) return;
    if (d.epoch) s_.epoch = d.epoch;
    s_.revision = d.revision;
    s_.applied = true;
    s_.document = d;
    s_.never_loaded = false;
    s_.load_failed = false;
    emit(effect::SaveDocument{d});
    emit(effect::Changed{});
  }

  void send_next() {
    if (s_.sending || s_.queue.empty()) return;
    const std::uint64_t token = ++m_.token_counter_;
    s_.sending = true;
    s_.sending_token = token;
    emit(effect::SendSubmission{s_.queue.front(), token});
  }

  void kind_finished(SubmissionKind kind, const KindWaiterResult& result) {
    emit(effect::SaveSubmissions{s_.queue});
    const bool queued = std::any_of(s_.queue.begin(), s_.queue.end(),
                                    [&](const Submission& s) { return s.kind == kind; });
    if (!queued) {
      std::vector<std::pair<std::uint64_t, SubmissionKind>> kept;
      for (const auto& waiter : s_.kind_waiters) {
        if (waiter.second == kind) {
          emit(effect::AnswerKindWaiter{waiter.first, result});
        } else {
          kept.push_back(waiter);
        }
      }
      s_.kind_waiters = std::move(kept);
    }
    emit(effect::SubmissionsChanged{});
  }

  // Closes the open pass when it carries the token; answers its waiters with
  // nothing. False when the token is not the open pass's.
  bool close_pass_without_document(std::uint64_t token) {
    if (!s_.pass || s_.pass->token != token) return false;
    const Pass pass = std::move(*s_.pass);
    s_.pass.reset();
    for (std::uint64_t waiter : pass.waiters) emit(effect::AnswerDocumentWaiter{waiter, std::nullopt});
    return true;
  }

  void on(const input::DocumentArrived& in) { apply_document(in.document); }

  void on(const input::Load&) {
    if (!std::holds_alternative<fetch::Idle>(s_.fetch)) return;
    s_.fetch = fetch::Loading{loading_schedule()};
    ensure_pass();
  }

  void on(const input::AwaitDocument& in) {
    ensure_pass();
    s_.pass->waiters.push_back(in.waiter);
  }

  void on(const input::Submit& in) {
    s_.queue.push_back(in.submission);
    emit(effect::SaveSubmissions{s_.queue});
    send_next();
  }

  void on(const input::AwaitKind& in) {
    const bool queued = std::any_of(s_.queue.begin(), s_.queue.end(),
                                    [&](const Submission& s) { return s.kind == in.kind; });
    if (queued) {
      s_.kind_waiters.emplace_back(in.waiter, in.kind);
    } else {
      emit(effect::AnswerKindWaiter{in.waiter, {KindWaiterResult::Kind::ok, {}}});
    }
  }

  void on(const input::DesktopNotAllowed&) { s_.desktop_not_allowed = true; }

  void on(const input::End& in) {
    if (std::holds_alternative<fetch::Waiting>(s_.fetch)) emit(effect::CancelRetryTimer{});
    if (s_.pass) close_pass_without_document(s_.pass->token);
    for (const auto& waiter : s_.kind_waiters) {
      emit(effect::AnswerKindWaiter{waiter.first, {KindWaiterResult::Kind::ended, {}}});
    }
    s_.kind_waiters.clear();
    emit(effect::Ended{});
    emit(effect::EndedWithReason{in.reason});
    ++m_.token_counter_;
    ended_ = true;
  }

  void on(const input::PassLoaded& in) {
    if (!s_.pass || s_.pass->token != in.token) return;
    const Pass pass = std::move(*s_.pass);
    s_.pass.reset();
    apply_document(in.document);
    for (std::uint64_t waiter : pass.waiters) emit(effect::AnswerDocumentWaiter{waiter, in.document});
    if (std::holds_alternative<fetch::Loading>(s_.fetch)) s_.fetch = fetch::Idle{};
  }

  void on(const input::PassFailed& in) {
    if (!close_pass_without_document(in.token)) return;
    auto* loading = std::get_if<fetch::Loading>(&s_.fetch);
    if (loading == nullptr) return;
    if (!s_.never_loaded) {
      s_.fetch = fetch::Idle{};
      return;
    }
    s_.load_failed = true;
    RetrySchedule schedule = std::move(loading->schedule);
    const double delay = delay_after_failure(schedule, in.requested_wait, kLoadingWaitCap, jitter_);
    s_.fetch = fetch::Waiting{std::move(schedule)};
    emit(effect::ArmRetryTimer{delay});
  }

  void on(const input::PassRefused& in) {
    if (!close_pass_without_document(in.token)) return;
    if (std::holds_alternative<fetch::Waiting>(s_.fetch)) {
      s_.fetch = fetch::Idle{};
      emit(effect::CancelRetryTimer{});
    } else if (std::holds_alternative<fetch::Loading>(s_.fetch)) {
      s_.fetch = fetch::Idle{};
      if (s_.never_loaded) s_.load_failed = true;
    }
  }

  // Takes the front edit when the token is the one in flight.
  std::optional<Submission> take_sent(std::uint64_t token) {
    if (!s_.sending || token != s_.sending_token || s_.queue.empty()) return std::nullopt;
    s_.sending = false;
    Submission sent = std::move(s_.queue.front());
    s_.queue.erase(s_.queue.begin());
    return sent;
  }

  void on(const input::SubmissionDone& in) {
    auto sent = take_sent(in.token);
    if (!sent) return;
    if (in.document) apply_document(*in.document);
    if (sent->kind == SubmissionKind::display_name) s_.pending_display_name = sent->value;
    if (sent->kind == SubmissionKind::character_name) s_.pending_character_name = sent->value;
    kind_finished(sent->kind, {KindWaiterResult::Kind::ok, {}});
    emit(effect::SubmissionSucceeded{*sent});
    send_next();
  }

  void on(const input::SubmissionFailed& in) {
    auto sent = take_sent(in.token);
    if (!sent) return;
    std::string code;
    switch (in.failure.kind) {
      case SubmissionFailure::Kind::code: code = in.failure.code; break;
      case SubmissionFailure::Kind::body_over_bound: code = "body_over_bound"; break;
      case SubmissionFailure::Kind::transport: code = "transport"; break;
    }
    kind_finished(sent->kind, {KindWaiterResult::Kind::failed, code});
    emit(effect::SubmissionRejected{*sent, code});
    if (code == "account_suspended") ensure_pass();
    send_next();
  }

  void on(const input::RetryTimerFired&) {
    auto* waiting = std::get_if<fetch::Waiting>(&s_.fetch);
    if (waiting == nullptr) return;
    RetrySchedule schedule = std::move(waiting->schedule);
    s_.fetch = fetch::Loading{std::move(schedule)};
    ensure_pass();
  }

  [[nodiscard]] bool ended() const { return ended_; }

 private:
  AccountScopeMachine& m_;
  AccountScopeState& s_;
  double jitter_;
  bool ended_ = false;
  std::vector<ScopeEffect> effects_;
};

std::vector<ScopeEffect> AccountScopeMachine::step(const ScopeInput& input, double jitter) {
  if (!scope_) {
    std::vector<ScopeEffect> effects;
    if (const auto* a = std::get_if<input::AwaitDocument>(&input)) {
      effects.push_back(effect::AnswerDocumentWaiter{a->waiter, std::nullopt});
    } else if (const auto* k = std::get_if<input::AwaitKind>(&input)) {
      effects.push_back(effect::AnswerKindWaiter{k->waiter, {KindWaiterResult::Kind::ended, {}}});
    }
    return effects;
  }
  Step step(*this, jitter);
  std::visit([&step](const auto& value) { step.on(value); }, input);
  if (step.ended()) scope_.reset();
  return step.take();
}

}  // namespace tavrin::client_protocol::account_scope
