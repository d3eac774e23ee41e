#include "core/app-binding/drawing_wire/to_core.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tavrin::drawing_wire {
namespace {

using Bytes = std::vector<std::uint8_t>;

Result<ToCore> decode(const Bytes& bytes) { return decode_message(bytes); }

std::string fault_text(const Bytes& bytes) {
  auto decoded = decode(bytes);
  if (decoded) return "decoded";
  return decoded.error().display_text();
}

TEST(DecodeMessage, RunningVersionQuestion) {
  auto decoded = decode({0x83, 0x03, 0x00, 0x81, 0x18, 0xCC});
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(decoded->kind(), 204u);
  EXPECT_NE(decoded->get_if<RunningVersion>(), nullptr);
}

TEST(DecodeMessage, EnvelopeAndBodyFaults) {
  struct Case {
    Bytes bytes;
    std::string text;
  };
  const std::vector<Case> cases = {
      {{}, "the byte string ends inside a value"},
      {{0x81, 0x04}, "unsupported drawing wire version 4"},
      {{0x81, 0x03}, "expected an envelope of version, form and body at byte 0"},
      {{0x80}, "expected an envelope that starts with the format version at byte 0"},
      {{0x83, 0x03, 0x01, 0x80}, "expected the form this function carries at byte 2"},
      {{0x83, 0x03, 0x00, 0x80}, "expected an array that holds every place of its form at byte 3"},
      {{0x83, 0x03, 0x00, 0x81, 0x0F}, "unknown drawing wire kind 15"},
      {{0x83, 0x03, 0x00, 0x81, 0x18, 0xE3}, "unknown drawing wire kind 227"},
      {{0x83, 0x03, 0x00, 0x81, 0x00}, "unknown drawing wire kind 0"},
      {{0x83, 0x03, 0x00, 0x81, 0x18, 0xCC, 0x00}, "bytes remain after the value at byte 6"},
      {{0xA0}, "expected an array at byte 0"},
      {{0x83, 0x03, 0x00, 0x81, 0x60}, "expected an unsigned integer at byte 4"},
      // Kind 14 needs one place: the missing place is reported at the body.
      {{0x83, 0x03, 0x00, 0x81, 0x0E}, "expected an array that holds every place of its form at byte 3"},
      // An extra place with bad UTF-8 is still refused.
      {{0x83, 0x03, 0x00, 0x82, 0x08, 0x62, 0xC0, 0x80}, "expected UTF-8 text at byte 6"},
  };
  for (const Case& c : cases) EXPECT_EQ(fault_text(c.bytes), c.text);
}

TEST(DecodeMessage, ExtraPlacesAreSkipped) {
  auto decoded = decode({0x83, 0x03, 0x00, 0x82, 0x08, 0x61, 'x'});
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_NE(decoded->get_if<UserInput>(), nullptr);
}

TEST(DecodeMessage, EveryKindHasItsGroupOrIsUnknown) {
  const std::vector<std::uint64_t> unknown = {0,   15,  20,  21,  22,  24,  58,  59,  69,  70,  71,
                                              79,  85,  86,  87,  88,  89,  94,  98,  100, 124, 132,
                                              133, 140, 141, 142, 143, 144, 156, 157, 158, 165, 167,
                                              168, 169, 170, 183, 184, 198, 199, 200, 217, 227, 1000};
  for (std::uint64_t kind : unknown) EXPECT_FALSE(group_of_kind(kind)) << kind;
  int known = 0;
  for (std::uint64_t kind = 1; kind <= 226; ++kind) known += group_of_kind(kind) ? 1 : 0;
  EXPECT_EQ(known, 226 - 41);
  EXPECT_EQ(group_of_kind(42), Group::chat_feed);
  EXPECT_EQ(group_of_kind(67), Group::vesk_figure);
  EXPECT_EQ(group_of_kind(210), Group::share_received);
  EXPECT_EQ(group_of_kind(187), Group::app);
}

TEST(DecodeMessage, AFeatureKindDecodesTyped) {
  // Kind 205 (app icon) with a flag place.
  auto decoded = decode({0x83, 0x03, 0x00, 0x82, 0x18, 0xCD, 0xF5});
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(decoded->kind(), 205u);
  ASSERT_NE(decoded->feature_if<AppIconStood>(), nullptr);
  EXPECT_TRUE(decoded->feature_if<AppIconStood>()->stood);
}

// [3, 0, [12, key, args]] with the arguments' bytes given.
Bytes native_text(const Bytes& arguments) {
  Bytes bytes = {0x83, 0x03, 0x00, 0x83, 0x0C, 0x61, 'k'};
  bytes.insert(bytes.end(), arguments.begin(), arguments.end());
  return bytes;
}

Bytes f64(double value) {
  Bytes bytes = {0xFB};
  std::uint64_t bits;
  std::memcpy(&bits, &value, 8);
  for (int i = 7; i >= 0; --i) bytes.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
  return bytes;
}

TEST(DecodeMessage, NativeTextArguments) {
  Bytes arguments = {0x82, 0x61, 'a'};
  const Bytes three = f64(3.0);
  arguments.insert(arguments.end(), three.begin(), three.end());
  auto decoded = decode(native_text(arguments));
  ASSERT_TRUE(decoded) << decoded.error();
  const NativeText* text = decoded->get_if<NativeText>();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->key, "k");
  EXPECT_EQ(text->arguments, (std::vector<NativeArgument>{std::string("a"), std::int64_t{3}}));

  Bytes negative = {0x81};
  const Bytes big = f64(-9007199254740991.0);
  negative.insert(negative.end(), big.begin(), big.end());
  decoded = decode(native_text(negative));
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(decoded->get_if<NativeText>()->arguments[0], NativeArgument(std::int64_t{-9007199254740991}));

  for (double refused : {3.5, 9007199254740992.0}) {
    Bytes one = {0x81};
    const Bytes value = f64(refused);
    one.insert(one.end(), value.begin(), value.end());
    EXPECT_EQ(fault_text(native_text(one)),
              "expected a float that holds a whole number below 2^53 in absolute value at byte 8");
  }
  EXPECT_EQ(fault_text(native_text({0x81, 0x40})), "expected a 64-bit float at byte 8");
  decoded = decode(native_text({0x80}));
  ASSERT_TRUE(decoded);
  EXPECT_TRUE(decoded->get_if<NativeText>()->arguments.empty());
  EXPECT_EQ(fault_text({0x83, 0x03, 0x00, 0x82, 0x0C, 0x61, 'k'}),
            "expected an array that holds every place of its form at byte 3");
}

TEST(DecodeMessage, AppActivityAndUpdateCases) {
  EXPECT_EQ(fault_text({0x83, 0x03, 0x00, 0x82, 0x06, 0x02}), "expected an app activity at byte 5");
  auto decoded = decode({0x83, 0x03, 0x00, 0x82, 0x06, 0x01});
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->get_if<AppActivityChanged>()->activity, AppActivity::inactive);

  decoded = decode({0x83, 0x03, 0x00, 0x83, 0x18, 0xBD, 0x01, 0x01});
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(*decoded->get_if<UpdateInstall>(), (UpdateInstall{UpdateAfterInstall::quit, UpdateInstallBy::app}));
  EXPECT_EQ(fault_text({0x83, 0x03, 0x00, 0x83, 0x18, 0xBD, 0x02, 0x00}),
            "expected a case of what follows an install at byte 6");
  EXPECT_EQ(fault_text({0x83, 0x03, 0x00, 0x83, 0x18, 0xBD, 0x00, 0x02}),
            "expected a case of who asked for an install at byte 7");
}

TEST(DecodeMessage, PureQuestions) {
  for (std::uint64_t kind : {23, 192, 193, 194, 195, 203, 204, 216, 218, 112, 113, 67, 129}) {
    EXPECT_TRUE(is_pure_question(kind)) << kind;
  }
  for (std::uint64_t kind : {1, 8, 12, 114, 66, 130, 188}) EXPECT_FALSE(is_pure_question(kind)) << kind;
}

TEST(DecodeMessage, DecodingIsPure) {
  const Bytes bytes = {0x83, 0x03, 0x00, 0x82, 0x0E, 0x62, 'h', 'i'};
  auto first = decode(bytes);
  auto second = decode(bytes);
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, *second);
  EXPECT_EQ(first->get_if<DrawingFault>()->text, "hi");
}

// [3, 0, [kind, places ...]] for a kind below 24 or one-byte kinds 24..255.
Bytes message(std::uint64_t kind, const std::vector<Bytes>& places) {
  Bytes bytes = {0x83, 0x03, 0x00, static_cast<std::uint8_t>(0x81 + places.size())};
  if (kind < 24) {
    bytes.push_back(static_cast<std::uint8_t>(kind));
  } else {
    bytes.insert(bytes.end(), {0x18, static_cast<std::uint8_t>(kind)});
  }
  for (const Bytes& place : places) bytes.insert(bytes.end(), place.begin(), place.end());
  return bytes;
}

// A map head followed by the key and value bytes as given.
Bytes map_of(std::uint8_t entries, const std::vector<Bytes>& items) {
  Bytes bytes = {static_cast<std::uint8_t>(0xA0 + entries)};
  for (const Bytes& item : items) bytes.insert(bytes.end(), item.begin(), item.end());
  return bytes;
}

TEST(DecodeMessage, WindowKinds) {
  const Bytes metrics = map_of(3, {{0x00}, f64(800), {0x01}, f64(600), {0x09, 0x61, 'x'}});
  const Bytes full_metrics =
      map_of(4, {{0x00}, f64(1), {0x01}, f64(2), {0x02}, f64(3), {0x03}, map_of(2, {{0x00}, f64(4), {0x01}, f64(5)})});
  struct Case {
    Bytes bytes;
    ToCore::Case expected;
  };
  const std::vector<Case> cases = {
      // A fourth place is skipped; an unnamed metrics key is ignored.
      {message(2, {{0x07}, {0x18, 0x63}, metrics, {0xF5}}), WindowOpened{7, 99, {800, 600, {}, {}}}},
      {message(3, {{0x07}, full_metrics}), WindowMetrics{7, {1, 2, 3, WindowButtons{4, 5}}}},
      {message(5, {{0x04}}), WindowClosed{4}},
      {message(9, {{0x01}, {0x82, 0x05, 0x08}}), WindowCommandPressed{1, {WindowCommandCase::tab, 8}}},
      {message(9, {{0x01}, {0x82, 0x00, 0x03}}), WindowCommandPressed{1, {WindowCommandCase::dismiss_top, 0}}},
      {message(10, {{0x01}, {0x81, 0x07}}), WindowCommandAvailable{1, {WindowCommandCase::forward, 0}}},
      {message(11, {{0x04}, {0xF6}}), DefaultAction{4, std::nullopt}},
      {message(11, {{0x04}, {0x06}}), DefaultAction{4, 6}},
      {message(187, {{0x04}}), WindowTabTitles{4}},
      {message(196, {{0x04}, f64(320.5), {0xF5}}), PaneWidthDrag{4, 320.5, true}},
  };
  for (const Case& c : cases) {
    auto decoded = decode(c.bytes);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded->message(), c.expected) << decoded->kind();
  }
}

TEST(DecodeMessage, WindowFaults) {
  struct Case {
    Bytes bytes;
    std::string text;
  };
  const std::vector<Case> cases = {
      {message(3, {{0x01}, map_of(2, {{0x00}, f64(1), {0x02}, f64(1)})}),
       "expected window metrics with a height at byte 6"},
      {message(3, {{0x01}, map_of(1, {{0x01}, f64(1)})}), "expected window metrics with a width at byte 6"},
      {message(3, {{0x01}, map_of(2, {{0x01}, f64(1), {0x00}, f64(1)})}),
       "expected record keys in ascending order at byte 17"},
      {message(3, {{0x01}, {0x80}}), "expected a map at byte 6"},
      {message(3, {{0x01}, map_of(3, {{0x00}, f64(1), {0x01}, f64(1), {0x03}, map_of(1, {{0x00}, f64(1)})})}),
       "expected window buttons with a trailing edge at byte 28"},
      {message(3, {{0x01}, map_of(3, {{0x00}, f64(1), {0x01}, f64(1), {0x03}, map_of(1, {{0x01}, f64(1)})})}),
       "expected window buttons with a centre line at byte 28"},
      {message(3, {{0x01}, map_of(2, {{0x00}, {0x01}, {0x01}, f64(1)})}), "expected a 64-bit float at byte 8"},
      {message(2, {{0x01}, {0x02}}), "expected an array that holds every place of its form at byte 3"},
      {message(9, {{0x01}, {0x81, 0x05}}), "expected an array that holds every place of its form at byte 6"},
      {message(9, {{0x01}, {0x81, 0x08}}), "expected a window command at byte 7"},
      {message(9, {{0x01}, {0x80}}), "expected an array that holds every place of its form at byte 6"},
      {message(10, {{0x01}, {0x82, 0x05, 0x1B, 0, 0, 0, 1, 0, 0, 0, 0}}),
       "expected an unsigned integer of 32 bits at byte 8"},
      {message(9, {{0x01}, {0x05}}), "expected an array at byte 6"},
      {message(11, {{0x01}, {0x61, 'x'}}), "expected an unsigned integer at byte 6"},
      {message(196, {{0x04}, f64(1)}), "expected an array that holds every place of its form at byte 3"},
      {message(196, {{0x04}, f64(1), {0xF6}}), "expected a boolean at byte 16"},
      {message(5, {}), "expected an array that holds every place of its form at byte 3"},
  };
  for (const Case& c : cases) EXPECT_EQ(fault_text(c.bytes), c.text);
}

}  // namespace
}  // namespace tavrin::drawing_wire
