#include "core/client-protocol/pasted_text.h"

#include <gtest/gtest.h>

#include <memory>

namespace tavrin::client_protocol {
namespace {

// The shared pair a caller hands in: a counter and a list.
struct Listener {
  std::shared_ptr<int> counter;
  std::shared_ptr<std::vector<std::string>> list;
};

// A queue that keys a pasted item's entry by the paste, as the composer does,
// unless told to key it otherwise.
class SmallComposer {
 public:
  struct Entry {
    std::string id;
    Listener listener;
  };
  std::vector<Entry>& entries() { return entries_; }
  void add(std::vector<PastedTextItem> items, std::uint8_t add_kind, const Listener&, bool flag, int context) {
    ASSERT_EQ(items.size(), 1u);
    added_kinds.push_back(add_kind);
    flags.push_back(flag);
    contexts.push_back(context);
    entries_.push_back(Entry{key_by_paste ? items[0].paste : "other", Listener{}});
  }

  bool key_by_paste = true;
  std::vector<std::uint8_t> added_kinds;
  std::vector<bool> flags;
  std::vector<int> contexts;

 private:
  std::vector<Entry> entries_;
};

Listener new_listener() { return Listener{std::make_shared<int>(0), std::make_shared<std::vector<std::string>>()}; }

TEST(PastedTextTest, TheListenerMovesToTheFirstEntryHoldingThePaste) {
  SmallComposer composer;
  const Listener first = new_listener();
  add_pasted_text(composer, "hello  world", first, true, 7);
  ASSERT_EQ(composer.entries().size(), 1u);
  EXPECT_EQ(composer.entries()[0].listener.counter, first.counter);
  EXPECT_EQ(composer.added_kinds, std::vector<std::uint8_t>{kPasteAddKind});
  EXPECT_EQ(composer.flags, std::vector<bool>{true});
  EXPECT_EQ(composer.contexts, std::vector<int>{7});

  // The same text again: the first matching entry takes the new listener and
  // lets go of the old one.
  const Listener second = new_listener();
  add_pasted_text(composer, "hello  world", second, false, 8);
  ASSERT_EQ(composer.entries().size(), 2u);
  EXPECT_EQ(composer.entries()[0].listener.counter, second.counter);
  EXPECT_EQ(first.counter.use_count(), 1);
  EXPECT_EQ(composer.entries()[1].listener.counter, nullptr);
}

TEST(PastedTextTest, WithoutAMatchingEntryTheListenerIsReleased) {
  SmallComposer composer;
  composer.key_by_paste = false;
  const Listener listener = new_listener();
  add_pasted_text(composer, "text", listener, false, 1);
  EXPECT_EQ(listener.counter.use_count(), 1);
  EXPECT_EQ(composer.entries().size(), 1u);
}

}  // namespace
}  // namespace tavrin::client_protocol
