#include "core/client-protocol/retry_schedule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tavrin::client_protocol {
namespace {

TEST(RetrySchedule, DelaysThenLastAndTheCounter) {
  RetrySchedule schedule = RetrySchedule::with_last(1, {2, 5});
  std::vector<double> got;
  for (int i = 0; i < 5; ++i) got.push_back(schedule.next_delay(1.0));
  EXPECT_EQ(got, (std::vector<double>{1, 2, 5, 5, 5}));
  EXPECT_EQ(schedule.attempt(), 5u);
  schedule.restart();
  EXPECT_DOUBLE_EQ(schedule.next_delay(0.8), 0.8);
}

TEST(RetrySchedule, DelaysWithLast) {
  const auto none = delays_with_last(3, {});
  EXPECT_EQ(none.delays, std::vector<double>{3});
  EXPECT_EQ(none.last, 3);
  const auto some = delays_with_last(1, {2, 4});
  EXPECT_EQ(some.delays, (std::vector<double>{1, 2, 4}));
  EXPECT_EQ(some.last, 4);
}

TEST(RetrySchedule, EmptyListUsesLastAndBadBasesGiveZero) {
  RetrySchedule schedule({}, 7);
  EXPECT_DOUBLE_EQ(schedule.next_delay(1.1), 7.7);
  EXPECT_DOUBLE_EQ(schedule.next_delay(1.1), 7.7);
  RetrySchedule odd({-1, std::nan("")}, 0);
  EXPECT_EQ(odd.next_delay(1.0), 0.0);
  EXPECT_EQ(odd.next_delay(1.0), 0.0);
}

TEST(RetrySchedule, CounterAtItsLargestValueIsABrokenInvariant) {
  RetrySchedule schedule({}, 1);
  schedule.set_attempt(std::numeric_limits<std::uint64_t>::max() - 1);
  EXPECT_EQ(schedule.next_delay(1.0), 1.0);
  EXPECT_DEATH((void)schedule.next_delay(1.0), "check failed");
}

TEST(RetrySchedule, ServerWait) {
  EXPECT_EQ(server_wait(0, 300, 1.0), 0);
  EXPECT_GE(server_wait(10, 300, 0.8), 10);
  EXPECT_DOUBLE_EQ(server_wait(1000, 300, 0.8), 300);
  EXPECT_LT(server_wait(1000, 300, 1.19999), 420);
  // A cap that is not a number is the general cap.
  EXPECT_DOUBLE_EQ(server_wait(1e300, std::nan(""), 0.8), 300);
  EXPECT_EQ(server_wait(std::nan(""), 300, 1.0), 0);
  EXPECT_EQ(server_wait(-5, 300, 1.0), 0);
}

TEST(RetrySchedule, DelayAfterFailureTakesTheLargerAndAlwaysAdvances) {
  RetrySchedule schedule({1, 2, 5}, 5);
  EXPECT_DOUBLE_EQ(delay_after_failure(schedule, 0, 300, 1.0), 1);
  EXPECT_DOUBLE_EQ(delay_after_failure(schedule, 0.5, 300, 1.0), 2);  // 0.6 does not shorten 2
  EXPECT_DOUBLE_EQ(delay_after_failure(schedule, 10, 300, 1.0), 12);
  EXPECT_EQ(schedule.attempt(), 3u);
}

class FixedBytes : public RandomSource {
 public:
  explicit FixedBytes(std::array<std::uint8_t, 4> bytes) : bytes_(bytes) {}
  void fill(std::span<std::uint8_t> buffer) override {
    for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = bytes_[i % 4];
  }

 private:
  std::array<std::uint8_t, 4> bytes_;
};

TEST(RetrySchedule, JitterReadsBigEndian) {
  FixedBytes zero({0, 0, 0, 0});
  EXPECT_DOUBLE_EQ(jitter_factor(zero), 0.8);
  FixedBytes half({0x80, 0, 0, 0});
  EXPECT_DOUBLE_EQ(jitter_factor(half), 1.0);
  FixedBytes top({0xFF, 0xFF, 0xFF, 0xFF});
  EXPECT_LT(jitter_factor(top), 1.2);
  EXPECT_GT(jitter_factor(top), 1.1999);
  FixedBytes low({0, 0, 0, 1});
  EXPECT_GT(jitter_factor(low), 0.8);
}

TEST(RetrySchedule, RetryAfterSeconds) {
  struct Case {
    std::optional<std::string_view> text;
    double seconds;
  };
  const Case cases[] = {
      {std::nullopt, 0}, {"", 0},       {"  30 ", 30},   {"1.5", 1.5},   {"-4", 0},
      {"+7", 7},         {"abc", 0},    {"10s", 0},      {"inf", 0},     {"nan", 0},
      {"1e400", 0},      {"1e3", 1000}, {"+-3", 0},      {"Wed, 21 Oct 2015 07:28:00 GMT", 0},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(retry_after_seconds(c.text), c.seconds) << c.text.value_or("<absent>");
  }
}

}  // namespace
}  // namespace tavrin::client_protocol
