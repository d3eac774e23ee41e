#include "core/client-protocol/key_item_store.h"

#include <gtest/gtest.h>

#include "core/client-protocol/jwt_claims.h"
#include "core/client-protocol/testing/key_fixtures.h"
#include "core/client-protocol/testing/login_fixtures.h"

namespace tavrin::client_protocol {
namespace {

using testing::bytes_of;

constexpr const char* kItem = "item";
constexpr const char* kOwed = "owed";

// Items are the key name itself; "?" does not parse.
std::optional<std::vector<std::uint8_t>> read_item(std::span<const std::uint8_t> bytes) {
  if (bytes.empty() || bytes[0] == '?') return std::nullopt;
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

std::string owed_text(std::initializer_list<std::string_view> names) {
  std::vector<std::vector<std::uint8_t>> list;
  for (auto name : names) list.push_back(bytes_of(name));
  const auto record = owed_removals_record(list);
  return std::string(record.begin(), record.end());
}

class KeyItemStoreTest : public ::testing::Test {
 protected:
  std::shared_ptr<testing::MemorySecrets> secrets_ = std::make_shared<testing::MemorySecrets>();
  testing::FakeKeyPort port_;
  testing::EventLines events_;
  KeyItemStore store_{kItem, kOwed, secrets_, events_.sink(), &read_item};
};

TEST(OwedRemovalsRecord, KeepsWhatDecodesAndMarksTheRest) {
  const std::string b64 = base64url_encode(std::vector<std::uint8_t>{1, 2});
  struct Case {
    std::string text;
    std::size_t kept;
    bool damaged;
  };
  const std::vector<Case> cases{
      {"{\"representations\":[\"" + b64 + "\",7,\"not base64!\"]}", 1, true},
      {"{\"representations\":[\"" + b64 + "==\"]}", 1, false},  // padding is trimmed
      {"{\"representations\":[]}", 0, false},
      {"{\"representations\":\"AQI\"}", 0, true},
      {"[1]", 0, true},
      {"{}", 0, true},
  };
  for (const auto& c : cases) {
    const auto owed = read_owed_removals_record(bytes_of(c.text));
    EXPECT_EQ(owed.representations.size(), c.kept) << c.text;
    EXPECT_EQ(owed.damaged, c.damaged) << c.text;
  }
  EXPECT_EQ(owed_text({"k1", "k2"}), "{\"representations\":[\"azE\",\"azI\"]}");
}

TEST_F(KeyItemStoreTest, SettleDeletesOwedKeysAndRewritesWhatRemains) {
  // A damaged record: the kept entry is settled and the rewrite reports the loss.
  secrets_->put(kOwed, "{\"representations\":[\"" + base64url_encode(bytes_of("k1")) + "\",7]}");
  port_.add_key("k1");
  store_.settle_owed_removals(port_);
  EXPECT_FALSE(port_.holds("k1"));
  EXPECT_FALSE(secrets_->text(kOwed).has_value());
  EXPECT_EQ(events_.lines(), std::vector<std::string>{"user_confirmation_key name_lost owed_record_unparsed"});

  // A refusing port: nothing settles and nothing is written.
  secrets_->put(kOwed, owed_text({"k2", "k3"}));
  port_.fail_remove(KeyPortError{KeyPortError::Cancelled{}});
  const int writes = secrets_->writes();
  store_.settle_owed_removals(port_);
  EXPECT_EQ(secrets_->writes(), writes);
  EXPECT_EQ(secrets_->text(kOwed), owed_text({"k2", "k3"}));
  EXPECT_EQ(events_.lines().back(), "user_confirmation_key discard remove failed code=cancelled");

  // A deleted key stays owed while the item that may name it cannot be read.
  port_.fail_remove(std::nullopt);
  secrets_->put(kItem, "k2");
  secrets_->set_failing(kItem, true);
  store_.settle_owed_removals(port_);
  EXPECT_EQ(secrets_->text(kOwed), owed_text({"k2", "k3"}));
  EXPECT_EQ(events_.lines().back(), "user_confirmation_key discard item_read failed code=platform:read:5");

  // Readable again: the item naming k2 goes with it, and the record with both.
  secrets_->set_failing(kItem, false);
  store_.settle_owed_removals(port_);
  EXPECT_FALSE(secrets_->text(kItem).has_value());
  EXPECT_FALSE(secrets_->text(kOwed).has_value());
}

TEST_F(KeyItemStoreTest, ClearNeverLosesTheKeysName) {
  // Unparsable item: reported and deleted, the port never asked.
  secrets_->put(kItem, "?garbled");
  store_.clear_item(port_);
  EXPECT_FALSE(secrets_->text(kItem).has_value());
  EXPECT_TRUE(port_.removes().empty());
  EXPECT_EQ(events_.lines().back(), "user_confirmation_key name_lost item_unparsed");

  // The port refuses: the key is owed, then the item goes.
  secrets_->put(kItem, "k1");
  port_.fail_remove(KeyPortError{KeyPortError::Platform{"Busy"}});
  store_.clear_item(port_);
  EXPECT_FALSE(secrets_->text(kItem).has_value());
  EXPECT_EQ(secrets_->text(kOwed), owed_text({"k1"}));
  EXPECT_EQ(events_.lines().back(), "user_confirmation_key discard remove failed code=platform:busy");
  EXPECT_EQ(store_.is_owed(bytes_of("k1")), true);

  // The port refuses and the owed record cannot be written: the item stays.
  secrets_->put(kItem, "k2");
  secrets_->set_failing(kOwed, true);
  store_.clear_item(port_);
  EXPECT_EQ(secrets_->text(kItem), "k2");
  EXPECT_EQ(events_.lines().back(), "user_confirmation_key discard owed_record_read failed code=platform:read:5");
}

TEST_F(KeyItemStoreTest, UndoReportsALostNameOnlyWhenNothingKeepsIt) {
  port_.fail_remove(KeyPortError{KeyPortError::Cancelled{}});
  secrets_->set_failing(kOwed, true);
  store_.undo_new_key(bytes_of("k9"), port_);
  EXPECT_EQ(events_.lines(), (std::vector<std::string>{
                                 "user_confirmation_key discard remove failed code=cancelled",
                                 "user_confirmation_key name_lost owed_record_read failed code=platform:read:5"}));
  secrets_->set_failing(kOwed, false);
  store_.undo_new_key(bytes_of("k9"), port_);
  EXPECT_EQ(secrets_->text(kOwed), owed_text({"k9"}));
  // Owing it again writes nothing.
  const int writes = secrets_->writes();
  store_.undo_new_key(bytes_of("k9"), port_);
  EXPECT_EQ(secrets_->writes(), writes);
}

TEST_F(KeyItemStoreTest, StoreOwesTheReplacedKeyAndRefusesWhenItCannotRead) {
  ASSERT_TRUE(store_.store_item(bytes_of("k1")).has_value());
  ASSERT_TRUE(store_.store_item(bytes_of("k2")).has_value());
  EXPECT_EQ(secrets_->text(kItem), "k2");
  EXPECT_EQ(secrets_->text(kOwed), owed_text({"k1"}));

  secrets_->set_failing(kItem, true);
  const int writes = secrets_->writes();
  EXPECT_FALSE(store_.store_item(bytes_of("k3")).has_value());
  EXPECT_EQ(secrets_->writes(), writes);
  secrets_->set_failing(kItem, false);

  // The old key's name cannot be kept: the new item is not written.
  secrets_->set_failing(kOwed, true);
  EXPECT_FALSE(store_.store_item(bytes_of("k4")).has_value());
  secrets_->set_failing(kOwed, false);
  EXPECT_EQ(secrets_->text(kItem), "k2");
}

}  // namespace
}  // namespace tavrin::client_protocol
