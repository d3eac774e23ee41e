#include "core/client-protocol/account_session_values.h"

#include <gtest/gtest.h>

#include "core/base/json_text.h"

namespace tavrin::client_protocol::client_runtime {
namespace {

CreditsRecord credits(std::uint32_t remaining) {
  CreditsRecord record;
  record.remaining = remaining;
  return record;
}

TEST(AccountSessionValues, UsageAndStatusReplaceTheirParts) {
  AccountSessionValues values;
  values = apply_values_change(values, SessionValuesChange{kValuesUsage, EventUsage{UsageCredits{credits(5)}}});
  ASSERT_TRUE(values.credits);
  EXPECT_EQ(values.credits->remaining, 5u);
  // A plan without credits keeps the credits known; one with credits
  // replaces them.
  values = apply_values_change(values,
                               SessionValuesChange{kValuesUsage, EventUsage{UsagePlan{std::nullopt, "plus", 2}}});
  EXPECT_EQ(values.plan, std::optional<std::string>("plus"));
  EXPECT_EQ(values.plan_rank, 2u);
  EXPECT_EQ(values.credits->remaining, 5u);
  values = apply_values_change(values, SessionValuesChange{kValuesUsage, EventUsage{UsagePlan{credits(9), "max", 3}}});
  EXPECT_EQ(values.credits->remaining, 9u);
  CharacterStatus status;
  status.color_combo_id = "c1";
  status.level = 4;
  values = apply_values_change(values, SessionValuesChange{kValuesStatus, EventStatus{status}});
  EXPECT_EQ(values.character_status, status);
  // A value of the wrong form changes nothing.
  EXPECT_EQ(apply_values_change(values, SessionValuesChange{kValuesStatus, EventUsage{UsageCredits{credits(1)}}}),
            values);
}

TEST(AccountSessionValues, ReconsentMarksEveryLegalDocumentWithAKind) {
  AccountSessionValues none;
  // Without legal documents a reconsent list changes nothing.
  EXPECT_EQ(apply_values_change(none, SessionValuesChange{kValuesReconsent, std::vector<std::string>{"terms"}}), none);
  auto values = apply_values_change(
      none, SessionValuesChange{kValuesLegalDocuments,
                                *json::parse(R"([{"kind":"terms"},{"kind":"privacy","reconsent_required":true},)"
                                             R"({"kind":7},"text"])")});
  values = apply_values_change(values, SessionValuesChange{kValuesReconsent, std::vector<std::string>{"terms"}});
  EXPECT_EQ(*values.legal_documents,
            *json::parse(R"([{"kind":"terms","reconsent_required":true},)"
                         R"({"kind":"privacy","reconsent_required":false},{"kind":7},"text"])"));
  // An empty list clears every mark.
  values = apply_values_change(values, SessionValuesChange{kValuesReconsent, std::vector<std::string>{}});
  EXPECT_EQ(*values.legal_documents->as_array()->front().get("reconsent_required"), json::JsonValue::from_bool(false));
}

class CountingWatcher final : public AccountValuesHolder::Watcher {
 public:
  void changed(const AccountValuesHolder::Shared&, const std::optional<std::shared_ptr<StreamBudget>>& note) override {
    notes.push_back(note.has_value() && *note != nullptr);
  }
  std::vector<bool> notes;
};

TEST(AccountSessionValues, TheHolderTellsOnlyEffectiveChangesWithTheirBudget) {
  auto holder = make_account_values_holder();
  auto watcher = std::make_shared<CountingWatcher>();
  holder->watch(watcher);
  const auto event = AccountEvent{EventUsage{UsageCredits{credits(3)}}};
  const auto change = values_change_of(event);
  ASSERT_TRUE(change);
  EXPECT_EQ(change->kind, kValuesUsage);
  EXPECT_FALSE(values_change_of(AccountEvent{EventSync{1}}).has_value());
  auto budget = StreamBudget::create();
  holder->apply(*change, budget);
  holder->apply(*change, budget);
  EXPECT_EQ(watcher->notes, (std::vector<bool>{false, true}));
  EXPECT_EQ(holder->current()->credits->remaining, 3u);
}

}  // namespace
}  // namespace tavrin::client_protocol::client_runtime
