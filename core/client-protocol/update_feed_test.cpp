#include "core/client-protocol/update_feed.h"

#include <gtest/gtest.h>

#include "core/base/json_text.h"
#include "core/client-protocol/testing/openssl_signer.h"

namespace tavrin::client_protocol::update {
namespace {

using testing::OpensslSigner;

const std::string kDigest(64, 'a');

// A readable feed's members; tests replace one member's text at a time.
std::map<std::string, std::string> base_members() {
  return {
      {"serial", "7"},
      {"issued_at", "1000"},
      {"bundle", R"({"url":"https://dl.example/b/tavrin-120.zip","sha256":")" + kDigest + R"(","size":1000})"},
      {"channel", R"("prod")"},
      {"platform", R"("windows")"},
      {"processor", R"("x64")"},
      {"build", R"("120")"},
      {"version", R"("1.2.0.120")"},
      {"minimum_os", R"("10.0.19041.0")"},
      {"notes", R"({"en":["Fixes"],"ko":["고침"]})"},
  };
}

std::string feed_text(std::map<std::string, std::string> members) {
  std::string out = "{";
  for (const auto& [key, value] : members) {
    if (value.empty()) continue;  // an empty text leaves the member out
    if (out.size() > 1) out += ",";
    out += "\"" + key + "\":" + value;
  }
  return out + "}";
}

std::optional<UpdateFeed> read_text(const std::string& text) {
  return read(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::string patch_entry(const std::string& from, std::uint64_t size, int format = 1) {
  return R"({"format":)" + std::to_string(format) + R"(,"from_build":")" + from +
         R"(","url":"https://dl.example/p/)" + from + R"(","sha256":")" + kDigest + R"(","size":)" +
         std::to_string(size) + "}";
}

TEST(UpdateFeedRead, MemberRules) {
  struct Case {
    std::string member;
    std::string value;
    bool readable;
  };
  const std::string line513 = "\"" + std::string(513, 'a') + "\"";
  const Case cases[] = {
      {"serial", "0", false},
      {"serial", "1", true},
      {"serial", "9007199254740991", true},
      {"serial", "9007199254740992", false},
      {"serial", "5.0", false},
      {"serial", "5e0", false},
      {"serial", "", false},
      {"issued_at", "0", true},
      {"bundle", R"({"url":"u","sha256":")" + std::string(64, 'A') + R"(","size":1})", false},
      {"bundle", R"({"url":"u","sha256":")" + kDigest + R"(","size":2147483648})", true},
      {"bundle", R"({"url":"u","sha256":")" + kDigest + R"(","size":2147483649})", false},
      {"bundle", R"({"url":"","sha256":")" + kDigest + R"(","size":1})", false},
      {"channel", R"("Prod")", false},
      {"channel", R"("p0")", true},
      {"channel", "\"" + std::string(33, 'a') + "\"", false},
      {"build", R"("0100")", false},
      {"build", R"("100")", true},
      {"version", R"("1.2.3")", false},
      {"minimum_os", R"("1.2.3.4.5")", false},
      {"rollout", R"({"from":500,"until":2592500})", true},
      {"rollout", R"({"from":500,"until":2592501})", false},
      {"rollout", R"({"from":500,"until":500})", false},
      {"rollout", R"({"from":1001,"until":2000})", false},
      {"rollout", "[]", false},
      {"notes", "", false},
      {"notes", "{}", true},
      {"notes", R"({"en":[)" + line513 + "]}", false},
      {"notes", R"({"en":["a\tb"]})", false},
      {"notes", R"({"en":["a\u0085b"]})", false},
      {"notes", R"({"en":[""]})", false},
      {"notes", R"({"e n":["x"]})", false},
  };
  for (const auto& c : cases) {
    auto members = base_members();
    members[c.member] = c.value;
    EXPECT_EQ(read_text(feed_text(members)).has_value(), c.readable) << c.member << "=" << c.value;
  }
}

TEST(UpdateFeedRead, PatchesAreLenient) {
  auto members = base_members();
  members["patches"] = "[" + patch_entry("100", 10) + "," + patch_entry("101", 10, 2) + "," +
                       patch_entry("102", 1001) + "," + patch_entry("103", 1000) + "]";
  auto feed = read_text(feed_text(members));
  ASSERT_TRUE(feed.has_value());
  ASSERT_EQ(feed->patches.size(), 2u);
  EXPECT_EQ(feed->patches[0].from_build, "100");
  EXPECT_EQ(feed->patches[1].from_build, "103");

  std::string five = "[";
  for (int i = 0; i < 5; ++i) five += (i > 0 ? "," : "") + patch_entry(std::to_string(100 + i), 10);
  members["patches"] = five + "]";
  feed = read_text(feed_text(members));
  ASSERT_TRUE(feed.has_value());
  EXPECT_TRUE(feed->patches.empty());
  members["patches"] = R"({"a":1})";
  EXPECT_TRUE(read_text(feed_text(members)).has_value());
}

TEST(UpdateFeedOrder, BuildsVersionsOriginsAndRollout) {
  EXPECT_TRUE(build_newer("100", "99"));
  EXPECT_FALSE(build_newer("99", "100"));
  EXPECT_FALSE(build_newer("120", "120"));
  EXPECT_FALSE(is_build_text("0100"));
  EXPECT_TRUE(inside_origin("https://dl.example/a/b-1.zip?x=1&y=%20", "https://dl.example"));
  EXPECT_FALSE(inside_origin("https://dl.example.evil/a", "https://dl.example"));
  EXPECT_FALSE(inside_origin("https://dl.example/a b", "https://dl.example"));
  EXPECT_FALSE(inside_origin("https://dl.example", "https://dl.example"));

  const RolloutWindow window{1000, 2000};
  const std::uint64_t top = UINT64_MAX;
  EXPECT_FALSE(rollout_holds(window, top, 999));   // before the window: available at once
  EXPECT_TRUE(rollout_holds(window, 0, 1000));     // at its start every client is held
  EXPECT_FALSE(rollout_holds(window, top, 2000));  // at its end nobody is
  EXPECT_TRUE(rollout_holds(window, top / 2, 1499));
  EXPECT_FALSE(rollout_holds(window, top / 2, 1500));

  const std::array<std::uint8_t, 16> seed{1, 2, 3};
  EXPECT_EQ(rollout_bucket(seed, "120"), rollout_bucket(seed, "120"));
  EXPECT_NE(rollout_bucket(seed, "120"), rollout_bucket(seed, "121"));
}

// The rollout position against SHA-256 computed by the openssl command line.
TEST(UpdateFeedOrder, RolloutBucketMatchesAnOutsideDigest) {
  OpensslSigner files(0);
  std::array<std::uint8_t, 16> seed{};
  for (std::size_t i = 0; i < seed.size(); ++i) seed[i] = static_cast<std::uint8_t>(0xA0 + i);
  const std::string input = "tavrin-update-rollout-v1\n" + std::string(seed.begin(), seed.end()) + "4711";
  testing::write_text(files.dir() / "in", input);
  ASSERT_TRUE(testing::run_program(
      {"openssl", "dgst", "-sha256", "-binary", "-out", (files.dir() / "out").string(), (files.dir() / "in").string()}));
  const std::string digest = testing::read_text(files.dir() / "out");
  ASSERT_EQ(digest.size(), 32u);
  std::uint64_t expected = 0;
  for (std::size_t i = 0; i < 8; ++i) expected = (expected << 8) | static_cast<std::uint8_t>(digest[i]);
  EXPECT_EQ(rollout_bucket(seed, "4711"), expected);
}

class UpdateFeedCheck : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { signer_ = new OpensslSigner(2); }
  static void TearDownTestSuite() {
    delete signer_;
    signer_ = nullptr;
  }
  static OpensslSigner* signer_;

  static std::string signed_feed(const std::map<std::string, std::string>& members) {
    const std::string payload = feed_text(members);
    return OpensslSigner::envelope(payload, {signer_->sign(0, "tavrin-update-feed-v1\n" + payload)});
  }
  static signed_document::TrustedKeys keys() {
    return *signed_document::TrustedKeys::from_json(signer_->keys_json({0, 1}), 2, 2);
  }
  static UpdateClient client() {
    UpdateClient out;
    out.build = "119";
    out.os_version = {10, 0, 19045, 0};
    out.download_origin = "https://dl.example";
    out.language = 2;  // "ja": no such notes, so the English ones
    out.can_patch = true;
    return out;
  }
};
OpensslSigner* UpdateFeedCheck::signer_ = nullptr;

TEST_F(UpdateFeedCheck, EveryOutcomeIsReachable) {
  const RolloutContext rollout{{}, 1500};
  struct Case {
    std::string member;
    std::string value;
    std::optional<std::uint64_t> stored;
    std::string expected;
  };
  const Case cases[] = {
      {"channel", R"("dev")", std::nullopt, "channel"},
      {"platform", R"("macos")", std::nullopt, "platform"},
      {"processor", R"("arm64")", std::nullopt, "processor"},
      {"serial", "7", 8, "serial"},
      {"serial", "7", 7, "offer"},
      {"build", R"("119")", std::nullopt, "up to date"},
      {"minimum_os", R"("10.0.19045.1")", std::nullopt, "minimum_os"},
      {"minimum_os", R"("10.0.19045.0")", std::nullopt, "offer"},
      {"bundle", R"({"url":"https://elsewhere.example/b","sha256":")" + kDigest + R"(","size":5})", std::nullopt,
       "bundle_address"},
      {"notes", R"({"en":["a\tb"]})", std::nullopt, "feed_format"},
  };
  for (const auto& c : cases) {
    auto members = base_members();
    members[c.member] = c.value;
    const auto result = check(signed_feed(members), keys(), client(), c.stored, rollout);
    std::string got;
    if (const auto* failure = std::get_if<FeedFailure>(&result)) {
      got = feed_failure_name(*failure);
    } else if (std::holds_alternative<UpToDate>(result)) {
      got = "up to date";
    } else if (std::holds_alternative<BelowMinimumOs>(result)) {
      got = "minimum_os";
    } else if (std::holds_alternative<BundleOutsideOrigin>(result)) {
      got = "bundle_address";
    } else {
      got = "offer";
    }
    EXPECT_EQ(got, c.expected) << c.member << "=" << c.value;
  }

  EXPECT_EQ(std::get<FeedFailure>(check(std::string(65'537, ' '), keys(), client(), std::nullopt, rollout)),
            FeedFailure::feed_size);
  EXPECT_EQ(std::get<FeedFailure>(check("{}", keys(), client(), std::nullopt, rollout)), FeedFailure::feed_format);
  const std::string payload = feed_text(base_members());
  const std::string environment_signed =
      OpensslSigner::envelope(payload, {signer_->sign(0, "tavrin-environment-document-v1\n" + payload)});
  EXPECT_EQ(std::get<FeedFailure>(check(environment_signed, keys(), client(), std::nullopt, rollout)),
            FeedFailure::signature);
}

TEST_F(UpdateFeedCheck, OfferCarriesNotesPatchAndRolloutHold) {
  auto members = base_members();
  members["patches"] = "[" + patch_entry("118", 10) + "," + patch_entry("119", 20) + "]";
  members["rollout"] = R"({"from":1000,"until":1000000})";
  const auto result = check(signed_feed(members), keys(), client(), std::nullopt, RolloutContext{{}, 1000});
  const auto& offer = std::get<CheckedOffer>(result);
  EXPECT_TRUE(offer.held);  // at the window's start everyone is held
  EXPECT_EQ(offer.serial, 7u);
  EXPECT_EQ(offer.offer.build, "120");
  EXPECT_EQ(offer.offer.notes, std::vector<std::string>{"Fixes"});
  ASSERT_TRUE(offer.offer.patch.has_value());
  EXPECT_EQ(offer.offer.patch->from_build, "119");
  EXPECT_EQ(offer.offer.checked_at, 1000u);

  auto no_patch_client = client();
  no_patch_client.can_patch = false;
  const auto plain = check(signed_feed(members), keys(), no_patch_client, std::nullopt, RolloutContext{{}, 999});
  EXPECT_FALSE(std::get<CheckedOffer>(plain).held);
  EXPECT_FALSE(std::get<CheckedOffer>(plain).offer.patch.has_value());
}

}  // namespace
}  // namespace tavrin::client_protocol::update
