#include "core/client-protocol/active_environment.h"

#include <gtest/gtest.h>

#include "core/runtime/testing/runtime_fixture.h"

namespace tavrin::client_protocol {
namespace {

using namespace std::chrono_literals;
using runtime::TaskEnd;
using runtime::testing::TestRuntime;

SharedEnvironmentRecord record(std::string origin) {
  return std::make_shared<const EnvironmentRecord>(EnvironmentRecord{std::move(origin)});
}

runtime::TaskHandle wait_for_change(TestRuntime& rt, EnvironmentWatch watch) {
  return rt.handle().spawn(ActiveEnvironment::changed(std::move(watch)));
}

TEST(ActiveEnvironment, AChangeIsAnotherRecordNotOtherContents) {
  TestRuntime rt;
  auto first = record("https://api.example.test");
  auto environment = ActiveEnvironment::fixed(first);
  EXPECT_EQ(environment->current(), first);
  auto waiting = wait_for_change(rt, environment->watch());

  environment->publish(first);  // the same record again: no change
  EXPECT_FALSE(waiting.join_blocking(1ms));
  EXPECT_EQ(environment->generation(), 0u);

  environment->publish(record("https://api.example.test"));  // equal contents, new record
  EXPECT_EQ(waiting.join_blocking(20s), TaskEnd::completed);
  EXPECT_EQ(environment->generation(), 1u);
}

TEST(ActiveEnvironment, AChangeBeforeTheWaitBeganEndsItAtOnce) {
  TestRuntime rt;
  auto environment = ActiveEnvironment::fixed(record("https://a.test"));
  auto watch = environment->watch();
  environment->publish(record("https://b.test"));
  EXPECT_EQ(wait_for_change(rt, std::move(watch)).join_blocking(20s), TaskEnd::completed);
}

TEST(ActiveEnvironment, AWaitWhosePublisherWentAwayNeverCompletesButCanBeAborted) {
  TestRuntime rt;
  auto environment = ActiveEnvironment::fixed(record("https://a.test"));
  auto waiting = wait_for_change(rt, environment->watch());
  environment.reset();
  EXPECT_FALSE(waiting.join_blocking(1ms));
  waiting.abort();
  EXPECT_EQ(waiting.join_blocking(20s), TaskEnd::aborted);
}

}  // namespace
}  // namespace tavrin::client_protocol
