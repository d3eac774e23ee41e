#include "core/interpreter/src/runtime/output/queue.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavrin::interpreter::runtime {
namespace {

// Items are numbers; carrying one out may push a batch of new items (a
// nested input) and drain again. The model is a plain first-in-first-out
// list: every item is carried out exactly once, after everything pushed
// before it.
TEST(InterpreterOutputQueue, NestedBatchesJoinTheRunningDrainInFirstInOrder) {
  std::mt19937 random(11);
  for (int round = 0; round < 50; ++round) {
    OutputQueue<int> queue;
    std::deque<int> model;
    std::vector<int> carried;
    int next = 0;
    auto batch = [&](int size) {
      std::vector<int> items;
      for (int i = 0; i < size; ++i) {
        items.push_back(next);
        model.push_back(next++);
      }
      return items;
    };
    std::function<void(int)> handler = [&](int item) {
      carried.push_back(item);
      if (next < 300 && random() % 3 == 0) {
        queue.push_all(batch(static_cast<int>(random() % 4)));
        // The nested drain finds the outer one running and returns.
        const auto before = carried.size();
        queue.drain(handler);
        EXPECT_EQ(carried.size(), before);
      }
    };
    queue.push_all(batch(1 + static_cast<int>(random() % 5)));
    queue.drain(handler);
    EXPECT_EQ(carried, std::vector<int>(model.begin(), model.end()));
    EXPECT_EQ(queue.size(), 0u);
  }
}

TEST(InterpreterOutputQueue, ADrainAfterTheLastOneStartsAgain) {
  OutputQueue<std::string> queue;
  std::vector<std::string> carried;
  queue.push("a");
  queue.drain([&](std::string item) { carried.push_back(std::move(item)); });
  queue.push_all({"b", "c"});
  queue.drain([&](std::string item) { carried.push_back(std::move(item)); });
  EXPECT_EQ(carried, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(InterpreterBreakingMutex, ALockReleasedByAFailingHolderEndsTheNextTaker) {
  BreakingMutex mutex("taken after a failure on purpose");
  { BreakingMutex::Guard released(mutex); }
  EXPECT_FALSE(mutex.broken());
  try {
    BreakingMutex::Guard failing(mutex);
    throw std::runtime_error("the holder fails");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(mutex.broken());
  EXPECT_DEATH({ BreakingMutex::Guard again(mutex); }, "taken after a failure on purpose");
}

}  // namespace
}  // namespace tavrin::interpreter::runtime
