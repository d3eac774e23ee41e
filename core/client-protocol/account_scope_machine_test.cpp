#include "core/client-protocol/account_scope_machine.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

#include "core/base/json_text.h"
#include "core/runtime/clock.h"

namespace tavrin::client_protocol::account_scope {
namespace {

using Effects = std::vector<std::string>;

AccountDocument doc(std::uint64_t revision, std::optional<std::uint64_t> epoch = std::nullopt,
                    std::string account = "acct") {
  AccountDocument d;
  d.account_id = std::move(account);
  d.revision = revision;
  d.epoch = epoch;
  d.body = json::JsonValue::from_number(static_cast<double>(revision));
  return d;
}

Submission edit(const char* value, SubmissionKind kind = SubmissionKind::display_name) {
  return Submission{value, "me", kind};
}

class Scope {
 public:
  explicit Scope(bool never_loaded = true) : machine("acct") { machine.begin_scope(never_loaded); }
  Effects feed(const ScopeInput& in, double jitter = 1.0) {
    Effects out;
    for (const auto& e : machine.step(in, jitter)) out.push_back(describe(e));
    return out;
  }
  const AccountScopeState& state() const { return *machine.scope(); }
  AccountScopeMachine machine;
};

TEST(AccountScopeMachine, TwoWaitersShareOneFetch) {
  Scope s;
  EXPECT_EQ(s.feed(input::AwaitDocument{1}), Effects{"FetchDocument(1)"});
  EXPECT_EQ(s.feed(input::AwaitDocument{2}), Effects{});
  // An old token changes nothing, and its document is dropped.
  EXPECT_EQ(s.feed(input::PassLoaded{7, doc(9)}), Effects{});
  EXPECT_EQ(s.feed(input::PassLoaded{1, doc(3)}),
            (Effects{"SaveDocument(rev3)", "Changed", "AnswerDocumentWaiter(1,rev3)", "AnswerDocumentWaiter(2,rev3)"}));
  EXPECT_FALSE(s.state().never_loaded);
  EXPECT_EQ(s.feed(input::AwaitDocument{3}), Effects{"FetchDocument(2)"});
}

TEST(AccountScopeMachine, WhichDocumentsApply) {
  struct Case {
    const char* what;
    std::vector<AccountDocument> documents;
    std::uint64_t revision;
    std::optional<std::uint64_t> epoch;
  };
  for (const auto& c : std::vector<Case>{
           {"older revision dropped", {doc(7), doc(5)}, 7, std::nullopt},
           {"newer revision applied", {doc(5), doc(7)}, 7, std::nullopt},
           {"greater epoch wins over revision", {doc(7, 1), doc(2, 2)}, 2, 2},
           {"smaller epoch dropped", {doc(7, 2), doc(9, 1)}, 7, 2},
           {"same epoch by revision", {doc(7, 2), doc(9, 2), doc(8, 2)}, 9, 2},
           {"first epoch applied at any revision", {doc(7), doc(1, 5)}, 1, 5},
           {"epoch kept when a later one has none", {doc(3, 4), doc(5)}, 5, 4},
           {"another account's document dropped", {doc(3), doc(9, 9, "other")}, 3, std::nullopt},
       }) {
    Scope s;
    for (const auto& d : c.documents) s.feed(input::DocumentArrived{d});
    EXPECT_EQ(s.state().revision, c.revision) << c.what;
    EXPECT_EQ(s.state().epoch, c.epoch) << c.what;
  }
}

TEST(AccountScopeMachine, LoadingRetriesOnlyWhileNeverLoaded) {
  Scope s;
  EXPECT_EQ(s.feed(input::Load{}), Effects{"FetchDocument(1)"});
  EXPECT_EQ(s.feed(input::Load{}), Effects{}) << "already loading";
  EXPECT_EQ(s.feed(input::PassFailed{1, 10}), Effects{"ArmRetryTimer(12)"});
  EXPECT_TRUE(s.state().load_failed);
  // Later failures follow the schedule times the jitter unless the server
  // asks for longer.
  const std::vector<std::pair<double, std::string>> expected = {
      {0, "ArmRetryTimer(2.2)"}, {0, "ArmRetryTimer(5.5)"}, {0, "ArmRetryTimer(16.5)"},
      {0, "ArmRetryTimer(33)"}, {0, "ArmRetryTimer(33)"},   {1000, "ArmRetryTimer(390)"}};
  std::uint64_t token = 1;
  for (const auto& [wait, arm] : expected) {
    EXPECT_EQ(s.feed(input::RetryTimerFired{}), Effects{"FetchDocument(" + std::to_string(++token) + ")"});
    EXPECT_EQ(s.feed(input::PassFailed{token, wait}, 1.1), Effects{arm});
  }
  EXPECT_EQ(s.feed(input::RetryTimerFired{}), Effects{"FetchDocument(" + std::to_string(++token) + ")"});
  EXPECT_EQ(s.feed(input::PassLoaded{token, doc(1)}), (Effects{"SaveDocument(rev1)", "Changed"}));
  EXPECT_TRUE(std::holds_alternative<fetch::Idle>(s.state().fetch));
  EXPECT_FALSE(s.state().load_failed);
  EXPECT_EQ(s.feed(input::RetryTimerFired{}), Effects{});

  Scope loaded(false);
  loaded.feed(input::Load{});
  EXPECT_EQ(loaded.feed(input::PassFailed{1, 10}), Effects{});
  EXPECT_TRUE(std::holds_alternative<fetch::Idle>(loaded.state().fetch));

  Scope refused;
  refused.feed(input::Load{});
  refused.feed(input::PassFailed{1, 0});
  refused.feed(input::RetryTimerFired{});
  EXPECT_EQ(refused.feed(input::PassRefused{2}), Effects{});
  EXPECT_TRUE(refused.state().load_failed);
  refused.feed(input::Load{});
  refused.feed(input::PassFailed{3, 0});
  refused.feed(input::AwaitDocument{5});
  EXPECT_EQ(refused.feed(input::PassRefused{4}), (Effects{"AnswerDocumentWaiter(5,none)", "CancelRetryTimer"}));
}

TEST(AccountScopeMachine, EditsGoOneAtATime) {
  Scope s;
  EXPECT_EQ(s.feed(input::Submit{edit("a")}), (Effects{"SaveSubmissions(a)", "SendSubmission(a,1)"}));
  EXPECT_EQ(s.feed(input::Submit{edit("b", SubmissionKind::birthday)}), Effects{"SaveSubmissions(a,b)"});
  EXPECT_EQ(s.feed(input::Submit{edit("c", SubmissionKind::character_name)}), Effects{"SaveSubmissions(a,b,c)"});
  EXPECT_EQ(s.feed(input::AwaitKind{10, SubmissionKind::birthday}), Effects{});
  EXPECT_EQ(s.feed(input::AwaitKind{11, SubmissionKind::display_name}), Effects{});
  EXPECT_EQ(s.feed(input::SubmissionDone{9, std::nullopt}), Effects{}) << "not the token in flight";
  EXPECT_EQ(s.feed(input::SubmissionDone{1, doc(4)}),
            (Effects{"SaveDocument(rev4)", "Changed", "SaveSubmissions(b,c)", "AnswerKindWaiter(11,ok)",
                     "SubmissionsChanged", "SubmissionSucceeded(a)", "SendSubmission(b,2)"}));
  EXPECT_EQ(s.state().pending_display_name, std::optional<std::string>("a"));
  EXPECT_EQ(s.feed(input::SubmissionFailed{2, {SubmissionFailure::Kind::body_over_bound, {}}}),
            (Effects{"SaveSubmissions(c)", "AnswerKindWaiter(10,failed:body_over_bound)", "SubmissionsChanged",
                     "SubmissionRejected(b,body_over_bound)", "SendSubmission(c,3)"}));
  EXPECT_EQ(s.feed(input::AwaitKind{12, SubmissionKind::birthday}), Effects{"AnswerKindWaiter(12,ok)"});
  // A suspended account fetches its document again.
  EXPECT_EQ(s.feed(input::SubmissionFailed{3, {SubmissionFailure::Kind::code, "account_suspended"}}),
            (Effects{"SaveSubmissions()", "SubmissionsChanged", "SubmissionRejected(c,account_suspended)",
                     "FetchDocument(4)"}));
  EXPECT_EQ(s.state().pending_character_name, std::nullopt);

  const Submission saved{"Q\"", "t", SubmissionKind::character_name};
  EXPECT_EQ(json::to_text(submissions_to_json({saved})), R"([{"kind":"character_name","value":"Q\"","target":"t"}])");
}

TEST(AccountScopeMachine, EndAnswersEveryWaiterAndLaterInputsOnlyAnswer) {
  Scope s;
  s.feed(input::Load{});
  s.feed(input::PassFailed{1, 0});
  s.feed(input::RetryTimerFired{});
  s.feed(input::AwaitDocument{1});
  s.feed(input::Submit{edit("a")});
  s.feed(input::AwaitKind{2, SubmissionKind::display_name});
  s.feed(input::PassFailed{2, 0});
  EXPECT_EQ(s.feed(input::End{1}),
            (Effects{"CancelRetryTimer", "AnswerKindWaiter(2,ended)", "Ended", "EndedWithReason(1)"}));
  EXPECT_FALSE(s.machine.scope());
  EXPECT_EQ(s.feed(input::AwaitDocument{3}), Effects{"AnswerDocumentWaiter(3,none)"});
  EXPECT_EQ(s.feed(input::AwaitKind{4, SubmissionKind::birthday}), Effects{"AnswerKindWaiter(4,ended)"});
  EXPECT_EQ(s.feed(input::SubmissionDone{3, std::nullopt}), Effects{});
  EXPECT_EQ(s.feed(input::DocumentArrived{doc(1)}), Effects{});
}

// Random inputs on the manual clock: every waiter is answered exactly once,
// tokens only grow, at most one edit is in flight, and the retry timer is
// armed exactly while loading waits.
TEST(AccountScopeMachine, RandomScriptsKeepTheInvariants) {
  for (std::uint32_t seed = 1; seed <= 200; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    auto clock = runtime::ManualClock::create(0);
    AccountScopeMachine machine("acct");
    machine.begin_scope(random() % 2 == 0);
    std::set<std::uint64_t> open_waiters;
    std::uint64_t next_waiter = 1;
    std::optional<std::int64_t> timer_deadline;
    std::vector<std::uint64_t> fetch_tokens;
    std::optional<std::uint64_t> send_token;
    std::uint64_t last_token = 0;
    for (int i = 0; i < 300; ++i) {
      ScopeInput in = input::Load{};
      const auto pick = random() % 14;
      const std::uint64_t recent = fetch_tokens.empty() ? 0 : fetch_tokens[random() % fetch_tokens.size()];
      if (pick == 0 && timer_deadline) {
        clock->advance(std::chrono::milliseconds(*timer_deadline - clock->now_millis()));
        timer_deadline.reset();
        in = input::RetryTimerFired{};
      } else if (pick == 1) {
        in = input::AwaitDocument{next_waiter};
        open_waiters.insert(next_waiter++);
      } else if (pick == 2) {
        in = input::AwaitKind{next_waiter, static_cast<SubmissionKind>(random() % 3)};
        open_waiters.insert(next_waiter++);
      } else if (pick == 3) {
        in = input::Submit{edit("e", static_cast<SubmissionKind>(random() % 3))};
      } else if (pick == 4) {
        in = input::PassLoaded{recent, doc(random() % 10, random() % 2 ? std::optional<std::uint64_t>(random() % 3)
                                                                      : std::nullopt)};
      } else if (pick == 5) {
        in = input::PassFailed{recent, static_cast<double>(random() % 500)};
      } else if (pick == 6) {
        in = input::PassRefused{recent};
      } else if (pick == 7 && send_token) {
        in = input::SubmissionDone{*send_token, std::nullopt};
      } else if (pick == 8 && send_token) {
        in = input::SubmissionFailed{*send_token, {SubmissionFailure::Kind::code,
                                                   random() % 3 == 0 ? "account_suspended" : "bad"}};
      } else if (pick == 9) {
        in = input::DocumentArrived{doc(random() % 10)};
      } else if (pick == 10) {
        in = input::DesktopNotAllowed{};
      } else if (pick == 11 && random() % 10 == 0) {
        in = input::End{static_cast<std::uint8_t>(random() % 3)};
      }
      const bool was_open = machine.scope().has_value();
      const auto effects = machine.step(in, 0.8 + 0.4 * (random() % 100) / 100.0);
      for (const auto& e : effects) {
        if (const auto* f = std::get_if<effect::FetchDocument>(&e)) {
          EXPECT_GT(f->token, last_token);
          last_token = f->token;
          fetch_tokens.push_back(f->token);
        } else if (const auto* s = std::get_if<effect::SendSubmission>(&e)) {
          EXPECT_GT(s->token, last_token);
          last_token = s->token;
          EXPECT_FALSE(send_token) << "two edits in flight";
          send_token = s->token;
        } else if (const auto* a = std::get_if<effect::ArmRetryTimer>(&e)) {
          EXPECT_FALSE(timer_deadline);
          EXPECT_GE(a->delay, 0.8);
          timer_deadline = clock->now_millis() + static_cast<std::int64_t>(a->delay * 1000);
        } else if (std::holds_alternative<effect::CancelRetryTimer>(e)) {
          EXPECT_TRUE(timer_deadline);
          timer_deadline.reset();
        } else if (const auto* w = std::get_if<effect::AnswerDocumentWaiter>(&e)) {
          EXPECT_EQ(open_waiters.erase(w->waiter), 1u) << "answered twice or never asked";
        } else if (const auto* k = std::get_if<effect::AnswerKindWaiter>(&e)) {
          EXPECT_EQ(open_waiters.erase(k->waiter), 1u) << "answered twice or never asked";
        } else if (std::holds_alternative<effect::SubmissionSucceeded>(e) ||
                   std::holds_alternative<effect::SubmissionRejected>(e)) {
          send_token.reset();
        }
      }
      if (!machine.scope()) {
        if (was_open) send_token.reset();
        EXPECT_TRUE(open_waiters.empty());
        EXPECT_FALSE(timer_deadline);
        break;
      }
      const auto& state = *machine.scope();
      EXPECT_EQ(std::holds_alternative<fetch::Waiting>(state.fetch), timer_deadline.has_value());
      EXPECT_EQ(state.sending, send_token.has_value());
      if (::testing::Test::HasFailure()) return;
    }
    if (machine.scope()) {
      (void)machine.step(input::End{0}, 1.0);
    }
  }
}

}  // namespace
}  // namespace tavrin::client_protocol::account_scope
