// Render updates that npm cbor2 wrote (tests/wire-oracles/make_render_goldens.mjs):
// bytes nobody here wrote, applied in order, with the steps, faults and
// decoded values each must give.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>

#include "desktop/RenderTree/mirror_test_support.h"
#include "desktop/RenderTree/render_mirror.h"
#include "desktop/WireBytes/testing/hex.h"

namespace tavrin::desktop::render_tree {
namespace {

using Lines = std::vector<std::string>;

std::vector<std::pair<std::string, std::vector<std::uint8_t>>> load_updates() {
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> out;
  const char* root = std::getenv("TAVRIN_SOURCE_DIR");
  if (root == nullptr) return out;
  std::ifstream file(std::string(root) + "/desktop/RenderTree/testdata/render_updates.txt");
  std::string name, hex;
  while (file >> name >> hex) out.emplace_back(name, desktop::testing::hex(hex));
  return out;
}

TEST(RenderMirrorGoldens, UpdatesWrittenByAnotherEncoder) {
  const auto updates = load_updates();
  ASSERT_EQ(updates.size(), 5u);
  const std::map<std::string, Lines> expected = {
      {"first_tree", {"Stood 1 @0", "Stood 9 @0"}},
      {"grow",
       {"Stood 10 @1", "Updated 3",
        "PlaceTakesOneNode { Site = Change { Index = 2 }, Place = RenderNodeId { RawValue = 4 } }"}},
      {"shuffle",
       {"Moved 6 3->0", "Gone 10", "UnknownNode { Site = Change { Index = 1 }, Node = RenderNodeId { RawValue = 11 } }"}},
      {"faults",
       {"Stood 12 @3", "Updated 9", "UnknownNode { Site = Change { Index = 0 }, Node = RenderNodeId { RawValue = 77 } }",
        "IndexBeyondChildren { Site = Change { Index = 1 }, Parent = Node { Id = RenderNodeId { RawValue = 2 } }, "
        "Index = 9, Count = 3 }",
        "StyleOutsideDeclared { Site = Change { Index = 2 }, Node = RenderNodeId { RawValue = 9 } }"}},
      {"second_tree",
       {"Gone 1", "Gone 9", "Stood 1 @0",
        "DuplicateNode { Site = RegionRoot { Index = 1 }, Node = RenderNodeId { RawValue = 1 } }"}},
  };
  RenderMirror mirror;
  for (const auto& [name, bytes] : updates) {
    auto outcome = mirror.apply(bytes);
    EXPECT_EQ(testing::lines(outcome), expected.at(name)) << name;
    if (name == "first_tree") {
      EXPECT_EQ(testing::standing_ids(mirror), (std::vector<std::uint64_t>{1, 2, 3, 5, 6, 8, 9}));
      auto text = std::get<std::shared_ptr<MirrorNode>>(mirror.members().at(RenderNodeId{3}));
      EXPECT_EQ(std::get<value::String>(*find_name(text->values, "text")).value, "Hello");
      const auto& run = std::get<value::Runs>(*find_name(text->values, "runs")).value.at(0);
      EXPECT_EQ(run.font_weight, FontWeight::Bold);
      EXPECT_EQ(run.decorations, 1);
      const auto& local = std::get<value::Json>(*find_name(text->values, "_local")).value;
      ASSERT_TRUE(local.object());
      const auto& object = *local.object();
      ASSERT_EQ(object.size(), 3u);
      EXPECT_EQ(std::get<double>(find_name(object, "n")->value), 1.5);
      EXPECT_EQ(text->style->opacity, 0.5);
      EXPECT_EQ(text->style->font_size, 15.0);
      EXPECT_EQ(text->element->name, "Greeting");
      auto screen = std::get<std::shared_ptr<MirrorNode>>(mirror.members().at(RenderNodeId{1}));
      ASSERT_TRUE(screen->motion);
      EXPECT_EQ(screen->motion->atom.kind, MotionKind::Pulse);
      EXPECT_EQ(screen->motion->playback, RenderPerpetualPlayback::Stopped);
      auto qr = std::get<std::shared_ptr<MirrorNode>>(mirror.members().at(RenderNodeId{8}));
      ASSERT_TRUE(qr->props) << to_string(qr->props.error());
      const auto& symbol = dynamic_cast<const QrCodeProps&>(**qr->props).content;
      for (std::uint32_t r = 0; r < 3; ++r) {
        for (std::uint32_t c = 0; c < 3; ++c) EXPECT_EQ(symbol.dark(r, c), (r * 3 + c) % 2 == 0) << r << c;
      }
      EXPECT_EQ(symbol.on_dark.clear_center, 1);
    }
    if (name == "shuffle") {
      ASSERT_TRUE(outcome.scroll);
      EXPECT_TRUE(outcome.visibility_changed);
    }
    if (name == "second_tree") {
      EXPECT_FALSE(outcome.visibility_changed);
      EXPECT_EQ(std::get<applied::WholeTree>(outcome.applied).animation, RenderWholeTreeAnimation::Disabled);
    }
  }
}

}  // namespace
}  // namespace tavrin::desktop::render_tree
