#include "desktop/DrawingWire/to_core_writer.h"

#include <gtest/gtest.h>

#include "desktop/WireBytes/testing/hex.h"

namespace tavrin::desktop::drawing_wire {
namespace {

using testing::to_hex;

TEST(ToCoreWriter, AppLevelMessages) {
  ToCoreWriter writer;
  EXPECT_EQ(to_hex(writer.user_input().bytes), "83 03 00 81 08");
  EXPECT_EQ(to_hex(writer.app_activity(AppActivity::Inactive).bytes), "83 03 00 82 06 01");
  auto version = writer.running_version();
  EXPECT_EQ(to_hex(version.bytes), "83 03 00 81 18 CC");
  EXPECT_EQ(version.answer.kind, 204u);
  EXPECT_EQ(to_hex(writer.drawing_fault("x").bytes), "83 03 00 82 0E 61 78");
  auto link = writer.link_received("l");
  EXPECT_EQ(to_hex(link.bytes), "83 03 00 82 0D 61 6C");
  EXPECT_EQ(link.answer.kind, 13u);
}

TEST(ToCoreWriter, LaunchMaps) {
  ToCoreWriter writer;
  const TextTypeface face{"A", 400, 500, 700, 700};
  auto launch = writer.launch(16, 32769, LaunchPurpose::PresentsScreen, AppActivity::Inactive, std::nullopt,
                              std::nullopt, face);
  EXPECT_EQ(to_hex(launch.bytes),
            "83 03 00 82 01 A5 00 10 01 19 80 01 02 00 03 01 06 A5 00 61 41 01 19 01 90 02 19 01 F4 03 19 02 "
            "BC 04 19 02 BC");
  EXPECT_EQ(launch.answer.kind, 1u);
  auto with_engine = writer.launch(16, 32769, LaunchPurpose::WithoutScreen, AppActivity::Active,
                                   std::nullopt, std::string("2.4"), face);
  EXPECT_EQ(to_hex(with_engine.bytes).substr(0, 65),
            "83 03 00 82 01 A6 00 10 01 19 80 01 02 01 03 00 05 63 32 2E 34 06");
  auto bare = writer.launch(1, 2, LaunchPurpose::PresentsScreen, AppActivity::Active,
                            CaptureRequest{"r", "f", std::string("t")}, std::nullopt, std::nullopt);
  EXPECT_EQ(to_hex(bare.bytes),
            "83 03 00 82 01 A5 00 01 01 02 02 00 03 00 04 A3 00 61 72 01 61 66 02 61 74");
}

TEST(ToCoreWriter, NativeTexts) {
  ToCoreWriter writer;
  EXPECT_EQ(to_hex(writer.native_text("k", {}).bytes), "83 03 00 83 0C 61 6B 80");
  std::vector<NativeArgument> args{*NativeArgument::whole(2), NativeArgument::text("t")};
  EXPECT_EQ(to_hex(writer.native_text("k", args).bytes),
            "83 03 00 83 0C 61 6B 82 FB 40 00 00 00 00 00 00 00 61 74");
  EXPECT_TRUE(NativeArgument::whole(9007199254740991));
  EXPECT_TRUE(NativeArgument::whole(-9007199254740991));
  EXPECT_FALSE(NativeArgument::whole(9007199254740992));
  EXPECT_FALSE(NativeArgument::whole(INT64_MIN));
}

TEST(ToCoreWriter, TheNextCallRewritesTheSameBuffer) {
  ToCoreWriter writer(4);
  auto first = writer.drawing_fault("first line");
  const auto* data = first.bytes.data();
  auto second = writer.user_input();
  EXPECT_EQ(second.bytes.data(), data);
  EXPECT_EQ(to_hex(second.bytes), "83 03 00 81 08");
}

TEST(WrittenJson, ObjectsSortByEncodedKeysAndRefuseRepeats) {
  auto object = WrittenJson::object_of({{"b", WrittenJson::from(true)},
                                        {"aa", WrittenJson::null()},
                                        {"a", WrittenJson::number(-0.0)}});
  ASSERT_TRUE(object);
  DrawingWireBuffer buffer;
  object->write_to(buffer);
  EXPECT_EQ(to_hex(buffer.written()), "A3 61 61 FB 00 00 00 00 00 00 00 00 61 62 F5 62 61 61 F6");
  auto twice = WrittenJson::object_of({{"a", WrittenJson::null()}, {"a", WrittenJson::null()}});
  ASSERT_FALSE(twice);
  EXPECT_EQ(twice.error().text, "the key \"a\" comes twice");
}

TEST(WrittenJson, DepthCountsContainers) {
  EXPECT_EQ(WrittenJson::from(std::string("x")).depth(), 0);
  EXPECT_EQ(WrittenJson::list({}).depth(), 1);
  WrittenJson deep = WrittenJson::number(1);
  for (int i = 0; i < 200; ++i) deep = WrittenJson::list({std::move(deep)});
  EXPECT_EQ(deep.depth(), 200);
  auto nested = WrittenJson::object_of({{"k", WrittenJson::list({WrittenJson::from(false)})}});
  EXPECT_EQ(nested->depth(), 2);
  DrawingWireBuffer buffer;
  nested->write_to(buffer);
  EXPECT_EQ(to_hex(buffer.written()), "A1 61 6B 81 F4");
}

}  // namespace
}  // namespace tavrin::desktop::drawing_wire
