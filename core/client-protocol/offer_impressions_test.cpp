#include "core/client-protocol/offer_impressions.h"

#include <gtest/gtest.h>

#include "core/client-protocol/testing/signed_in_fixture.h"

namespace tavrin::client_protocol {
namespace {

using namespace std::chrono_literals;

class OfferImpressionsTest : public testing::SignedInTest {
 protected:
  std::shared_ptr<OfferImpressions> make() {
    return OfferImpressions::create(runtime_.handle(), tasks_, account_transport());
  }

  // The bodies of the impression batches the backend received, in order.
  std::vector<std::string> batches() {
    std::vector<std::string> out;
    const json::JsonValue log = control("/_test/uploads/log");
    for (const auto& entry : *log.as_array()) {
      if (entry.get("target")->as_str() == std::optional<std::string_view>("/api/offers/impressions")) {
        out.emplace_back(entry.get("body")->as_str().value_or(""));
      }
    }
    return out;
  }

  // Lets the armed delay run out and waits for the batch it sends.
  void run_out_delay_and_wait_for(int sends) {
    ASSERT_TRUE(runtime_.clock->wait_for_sleepers(1));
    runtime_.clock->advance(10s);
    ASSERT_TRUE(counter_->wait_for_completed(sends));
  }

  Tasks tasks_;
};

TEST_F(OfferImpressionsTest, IdsGoOutOnceInTheOrderNotedAfterTheDelay) {
  auto impressions = make();
  for (const char* id : {"o1", "o2", "o1", "o3"}) impressions->note(id);
  ASSERT_TRUE(runtime_.clock->wait_for_sleepers(1));
  runtime_.clock->advance(10s - 1ms);
  EXPECT_TRUE(batches().empty());
  runtime_.clock->advance(1ms);
  ASSERT_TRUE(counter_->wait_for_completed(1));
  EXPECT_EQ(batches(), (std::vector<std::string>{R"({"offer_ids":["o1","o2","o3"]})"}));

  // An id already reported arms nothing; a new one starts a new batch.
  impressions->note("o2");
  EXPECT_EQ(runtime_.clock->sleepers(), 0u);
  impressions->note("o4");
  run_out_delay_and_wait_for(2);
  EXPECT_EQ(batches().back(), R"({"offer_ids":["o4"]})");
}

TEST_F(OfferImpressionsTest, AFlushSendsAtOnceAndItsDisarmedDelaySendsNothingLater) {
  auto impressions = make();
  impressions->flush();  // nothing pending: no request
  impressions->note("a");
  ASSERT_TRUE(runtime_.clock->wait_for_sleepers(1));
  impressions->flush();
  ASSERT_TRUE(counter_->wait_for_completed(1));
  EXPECT_EQ(batches(), (std::vector<std::string>{R"({"offer_ids":["a"]})"}));
  runtime_.clock->advance(20s);

  // A runtime that dropped the object before its delay ended sends nothing.
  auto dropped = make();
  dropped->note("gone");
  ASSERT_TRUE(runtime_.clock->wait_for_sleepers(1));
  dropped.reset();
  runtime_.clock->advance(10s);

  // The next batch shows what reached the backend in between: nothing.
  impressions->note("b");
  run_out_delay_and_wait_for(2);
  EXPECT_EQ(batches(), (std::vector<std::string>{R"({"offer_ids":["a"]})", R"({"offer_ids":["b"]})"}));
}

}  // namespace
}  // namespace tavrin::client_protocol
