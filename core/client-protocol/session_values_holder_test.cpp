#include "core/client-protocol/session_values_holder.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace tavrin::client_protocol {
namespace {

// A values record of the holder's shape: texts and an optional part.
struct Values {
  std::optional<std::string> display_name;
  std::optional<std::string> handle;
  int credits = 0;
  friend bool operator==(const Values&, const Values&) = default;
};
// A change sets one field; an empty text clears it.
struct Change {
  enum class Field { display_name, handle, credits } field;
  std::string text;
  int number = 0;
};
Values apply_change(const Values& current, const Change& change) {
  Values next = current;
  auto text = change.text.empty() ? std::nullopt : std::optional<std::string>(change.text);
  switch (change.field) {
    case Change::Field::display_name: next.display_name = text; break;
    case Change::Field::handle: next.handle = text; break;
    case Change::Field::credits: next.credits = change.number; break;
  }
  return next;
}

using Holder = SessionValuesHolder<Values, Change, int>;

// Records every call: the values seen and the note.
class Recorder final : public Holder::Watcher {
 public:
  explicit Recorder(std::string name, std::vector<std::string>* order = nullptr) : name_(std::move(name)), order_(order) {}
  void changed(const Holder::Shared& values, const std::optional<int>& note) override {
    calls.emplace_back(values, note);
    if (order_ != nullptr) order_->push_back(name_);
  }
  std::vector<std::pair<Holder::Shared, std::optional<int>>> calls;

 private:
  std::string name_;
  std::vector<std::string>* order_;
};

TEST(SessionValuesHolderTest, AChangeThatAltersNothingPublishesNothing) {
  Holder holder(Values{}, apply_change);
  auto receiver = holder.subscribe();
  auto watcher = std::make_shared<Recorder>("w");
  holder.watch(watcher);
  ASSERT_EQ(watcher->calls.size(), 1u);
  EXPECT_FALSE(watcher->calls[0].second.has_value());

  holder.apply({Change::Field::display_name, "Ann"}, 1);
  EXPECT_TRUE(receiver.has_changed());
  receiver.mark_unchanged();
  // The same name, and clearing an absent handle, change nothing.
  holder.apply({Change::Field::display_name, "Ann"}, 2);
  holder.apply({Change::Field::handle, ""}, 3);
  EXPECT_FALSE(receiver.has_changed());
  ASSERT_EQ(watcher->calls.size(), 2u);
  EXPECT_EQ(watcher->calls[1].second, 1);
  EXPECT_EQ(watcher->calls[1].first->display_name, "Ann");
  // An absent and a present optional part differ.
  holder.apply({Change::Field::handle, "ann"}, 4);
  EXPECT_EQ(watcher->calls.size(), 3u);
  EXPECT_EQ(holder.current()->handle, "ann");
}

TEST(SessionValuesHolderTest, LateWatchersStartAtTheCurrentValuesAndAllHearEachChangeInOrder) {
  Holder holder(Values{}, apply_change);
  for (int n = 1; n <= 3; ++n) holder.apply({Change::Field::credits, "", n}, n);
  std::vector<std::string> order;
  auto first = std::make_shared<Recorder>("first", &order);
  auto second = std::make_shared<Recorder>("second", &order);
  holder.watch(first);
  holder.watch(second);
  ASSERT_EQ(first->calls.size(), 1u);
  EXPECT_EQ(first->calls[0].first->credits, 3);
  order.clear();

  holder.apply({Change::Field::credits, "", 4}, 40);
  EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
  ASSERT_EQ(second->calls.size(), 2u);
  EXPECT_EQ(first->calls[1].first, second->calls[1].first);  // the same shared values
  EXPECT_EQ(first->calls[1].second, 40);
  EXPECT_EQ(second->calls[1].second, 40);
}

// Appliers on several threads: every effective change reaches the watcher
// once, and the values it saw grow one by one, never out of order.
TEST(SessionValuesHolderTest, ConcurrentAppliesAreSeenOneAtATime) {
  Holder holder(Values{}, [](const Values& current, const Change&) {
    Values next = current;
    ++next.credits;
    return next;
  });
  auto watcher = std::make_shared<Recorder>("w");
  holder.watch(watcher);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&holder] {
      for (int i = 0; i < 250; ++i) holder.apply({Change::Field::credits, "", 0});
    });
  }
  for (auto& thread : threads) thread.join();
  ASSERT_EQ(watcher->calls.size(), 1001u);
  for (std::size_t i = 0; i < watcher->calls.size(); ++i) EXPECT_EQ(watcher->calls[i].first->credits, static_cast<int>(i));
}

}  // namespace
}  // namespace tavrin::client_protocol
