#include "core/client-protocol/weak_owner_spawn.h"

#include <gtest/gtest.h>

#include "core/runtime/oneshot.h"
#include "core/runtime/testing/runtime_fixture.h"

namespace tavrin::client_protocol {
namespace {

using runtime::testing::DropProbe;
using runtime::testing::spin_until;
using runtime::testing::TestRuntime;

TEST(SpawnWithWeakOwner, TheTaskReachesItsSetOnlyWhileTheOwnerHoldsIt) {
  TestRuntime rt;
  std::optional<Tasks> tasks(std::in_place);
  auto [seen_sender, seen_receiver] = runtime::oneshot<std::string>();
  auto [release_sender, release_receiver] = runtime::oneshot<int>();
  DropProbe probe;
  const auto dropped = probe.watcher();
  const std::uint64_t payload[2] = {7, 9};

  // Called from the test thread, outside the runtime: never waits.
  spawn_with_weak_owner(
      WeakOwnerHandle{rt.handle(), *tasks}, "picture-job",
      [&, p0 = payload[0], p1 = payload[1], seen = std::move(seen_sender), release = std::move(release_receiver),
       probe = std::move(probe)](std::string text, runtime::RuntimeHandle, WeakTasks weak) mutable -> Async<void> {
        return [](std::string name, std::uint64_t a, std::uint64_t b, WeakTasks w,
                  runtime::OneshotSender<std::string> tell, runtime::OneshotReceiver<int> wait,
                  DropProbe held) -> Async<void> {
          const bool reached = w.upgrade().has_value();
          (void)std::move(tell).send(name + " " + std::to_string(a + b) + (reached ? " reached" : " lost"));
          auto released = co_await std::move(wait).recv();
          (void)released;
          (void)held;
        }(std::move(text), p0, p1, std::move(weak), std::move(seen), std::move(release), std::move(probe));
      });
  EXPECT_EQ(seen_receiver.blocking_recv(), std::optional<std::string>("picture-job 16 reached"));
  EXPECT_EQ(tasks->size(), 1u);

  // The task holds no strong reference: dropping the owner's set frees it,
  // and the set's end aborts the task (its frame goes).
  WeakTasks observer = tasks->downgrade();
  tasks.reset();
  EXPECT_FALSE(observer.upgrade().has_value());
  spin_until([&] { return dropped->load(); });
  (void)release_sender;
}

}  // namespace
}  // namespace tavrin::client_protocol
