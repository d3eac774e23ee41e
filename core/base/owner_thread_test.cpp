#include "core/base/owner_thread.h"

#include <gtest/gtest.h>

#include <thread>

#include "core/base/thread_name.h"

namespace tavrin::base {
namespace {

TEST(OwnerThread, TheOwnerPassesAndABoundThreadTakesOver) {
  OwnerThread owner("Mirror");
  owner.check("Mirror::flush");
  EXPECT_TRUE(owner.is_owner());
  std::thread other([&] {
    EXPECT_FALSE(owner.is_owner());
    set_current_thread_name("mirror-owner");
    owner.bind_to_current();
    owner.check("Mirror::flush");
  });
  other.join();
  EXPECT_FALSE(owner.is_owner());
  EXPECT_EQ(owner.owner_name(), "mirror-owner");
}

// The text names the entry, the type and both threads; the panic's place is
// the checking line.
TEST(OwnerThreadDeathTest, AnotherThreadEndsTheProcessNamingBothThreads) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        set_current_thread_name("ui-thread");
        OwnerThread owner("Mirror");
        std::thread other([&] {
          set_current_thread_name("worker-7");
          owner.check("Mirror::flush");
        });
        other.join();
      },
      "owner_thread_test\\.cpp:[0-9]+:[0-9]+:(.|\n)*"
      "the core takes Mirror::flush on the thread that started it: Mirror belongs to thread ui-thread, "
      "called on thread worker-7");
}

}  // namespace
}  // namespace tavrin::base
