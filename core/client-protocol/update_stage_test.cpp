#include "core/client-protocol/update_stage.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "core/client-protocol/testing/temp_dir.h"

namespace tavrin::client_protocol::update {
namespace {

using testing::names_in;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

class CountingRandom final : public RandomSource {
 public:
  void fill(std::span<std::uint8_t> buffer) override {
    for (auto& byte : buffer) byte = next_++;
  }

 private:
  std::uint8_t next_ = 0xA0;
};

TEST(UpdateStage, SerialTexts) {
  TempDir dir;
  const UpdateStage stage(dir.path() / "update", "zip");
  EXPECT_EQ(stage.read_serial(), std::nullopt);  // missing
  const std::pair<std::string, std::optional<std::uint64_t>> cases[] = {
      {"12", 12},     {"+12", 12}, {"12\n", std::nullopt}, {"0", std::nullopt}, {"+", std::nullopt},
      {"-3", std::nullopt}, {" 1", std::nullopt}, {"9007199254740991", 9007199254740991ULL},
      {"9007199254740992", std::nullopt}, {"99999999999999999999999", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    write_text(dir.path() / "update" / "serial", text);
    EXPECT_EQ(stage.read_serial(), expected) << text;
  }
  ASSERT_TRUE(stage.write_serial(77).has_value());
  EXPECT_EQ(read_text(dir.path() / "update" / "serial"), "77");
  EXPECT_EQ(names_in(dir.path() / "update"), std::vector<std::string>{"serial"});
}

TEST(UpdateStage, RolloutSeedLivesAsLongAsItsFile) {
  TempDir dir;
  const UpdateStage stage(dir.path() / "update", "zip");
  CountingRandom random;
  const auto first = stage.rollout_seed(random);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(read_text(dir.path() / "update" / "rollout-seed"), "a0a1a2a3a4a5a6a7a8a9aaabacadaeaf");
  EXPECT_EQ(*stage.rollout_seed(random), *first);  // read back, not drawn again

  write_text(dir.path() / "update" / "rollout-seed", "A0A1A2A3A4A5A6A7A8A9AAABACADAEAF");
  const auto replaced = stage.rollout_seed(random);
  ASSERT_TRUE(replaced.has_value());
  EXPECT_NE(*replaced, *first);
  EXPECT_EQ(read_text(dir.path() / "update" / "rollout-seed"), "b0b1b2b3b4b5b6b7b8b9babbbcbdbebf");
}

TEST(UpdateStage, SweepDiscardAndCandidates) {
  TempDir dir;
  const UpdateStage stage(dir.path() / "update", "zip");
  const auto staged = stage.staged();
  write_text(staged / "candidate-42" / "app" / "tavrin", "x");
  write_text(staged / "candidate-42.part" / "half", "x");
  write_text(staged / "tavrin-42.zip", "x");
  write_text(staged / "other" / "kept", "x");
  write_text(staged / "candidate-042" / "kept", "x");
  write_text(dir.path() / "outside" / "precious", "x");
  ASSERT_EQ(::symlink((dir.path() / "outside").c_str(), (staged / "candidate-43").c_str()), 0);

  EXPECT_EQ(stage.candidate_app_folder("42"), staged / "candidate-42" / "app");
  EXPECT_EQ(stage.candidate_app_folder("43"), std::nullopt);  // a link, not a folder
  write_text(staged / "candidate-42" / "second", "x");
  EXPECT_EQ(stage.candidate_app_folder("42"), std::nullopt);

  stage.sweep();
  EXPECT_EQ(names_in(staged), (std::vector<std::string>{"candidate-042", "other"}));
  EXPECT_EQ(read_text(dir.path() / "outside" / "precious"), "x");  // the link went, not its target

  auto part = stage.open_patch("50");
  ASSERT_TRUE(part.has_value());
  EXPECT_EQ(part->part_path, staged / "tavrin-50.patch.part");
  write_text(staged / "candidate-50" / "app" / "f", "x");
  stage.discard("50");
  stage.discard("50");  // nothing left: every failure is ignored
  EXPECT_EQ(names_in(staged), (std::vector<std::string>{"candidate-042", "other"}));
}

TEST(UpdateStage, OpenPartTruncatesALeftoverDownload) {
  TempDir dir;
  const UpdateStage stage(dir.path() / "update", "zip");
  write_text(stage.package_path("9").string() + ".part", "half of an old download");
  auto part = stage.open_package("9");
  ASSERT_TRUE(part.has_value());
  EXPECT_EQ(part->final_path, stage.staged() / "tavrin-9.zip");
  EXPECT_EQ(read_text(part->part_path), "");
}

}  // namespace
}  // namespace tavrin::client_protocol::update
