#include "desktop/DrawingWire/wire_records.h"

#include <gtest/gtest.h>

#include <functional>

#include "desktop/WireBytes/testing/hex.h"

namespace tavrin::desktop::drawing_wire {
namespace {

using testing::hex;

// Reads the bytes whole with `read`; gives the value or the fault.
template <class T>
std::variant<T, DrawingWireFault> read_all(const char* bytes, T (*read)(DrawingWireReader&)) {
  const auto data = hex(bytes);
  try {
    DrawingWireReader reader(data);
    T value = read(reader);
    reader.finish();
    return value;
  } catch (const DrawingWireException& e) {
    return e.fault();
  }
}

DrawingWireFault malformed(std::int32_t at, const char* text) { return Malformed{at, text}; }

TEST(AlertDecoder, RequiredMembersInKeyOrder) {
  using V = std::variant<AlertConfirmation, DrawingWireFault>;
  EXPECT_EQ(read_all("A3 00 61 54 01 61 4D 02 62 4F 4B", decode::alert_confirmation),
            V(malformed(0, "a confirmation with its cancel label")));
  EXPECT_EQ(read_all("A2 01 61 4D 00 61 54", decode::alert_confirmation),
            V(malformed(4, "record keys in ascending order")));
  using N = std::variant<AlertNotice, DrawingWireFault>;
  EXPECT_EQ(read_all("A3 00 61 54 01 65 43 6C 6F 73 65 07 82 01 F6", decode::alert_notice),
            N(AlertNotice{"T", std::nullopt, "Close"}));
  EXPECT_EQ(read_all("A2 00 61 54 02 61 4D", decode::alert_notice),
            N(malformed(0, "a notice with its dismiss label")));
}

TEST(AppIconDecoder, SquaresHoldFourBytesPerPixel) {
  using V = std::variant<AppIconPicture, DrawingWireFault>;
  const std::string sixteen = "50 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F";
  auto ok = read_all(("82 00 82 02 " + sixteen).c_str(), decode::app_icon_picture);
  ASSERT_TRUE(std::holds_alternative<AppIconPicture>(ok));
  EXPECT_EQ(std::get<AppIconPixels>(std::get<AppIconPicture>(ok)).bytes.size(), 16u);
  const char* sentence = "a square of pixels: 4 bytes for each of side times side pixels";
  EXPECT_EQ(read_all("82 00 82 02 4F 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E", decode::app_icon_picture),
            V(malformed(2, sentence)));
  EXPECT_EQ(read_all("82 00 82 1A 00 01 00 00 41 00", decode::app_icon_picture), V(malformed(2, sentence)));
  EXPECT_EQ(read_all("82 01 82 61 61 10", decode::app_icon_picture), V(AppIconAsset{"a", 16}));
  EXPECT_EQ(read_all("82 02 80", decode::app_icon_picture), V(malformed(1, "a case of the app icon's picture")));
}

TEST(AppLockDecoder, ControlsFollowTheWirePermutation) {
  using V = std::variant<AppLockControls, DrawingWireFault>;
  const AppLockControls expected[] = {AppLockControls::Offered,    AppLockControls::Asking,
                                      AppLockControls::Unavailable, AppLockControls::Failed,
                                      AppLockControls::SigningOut, AppLockControls::ForcedUnavailable};
  const char* wire[] = {"00", "01", "02", "03", "04", "05"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(read_all(wire[i], decode::app_lock_controls), V(expected[i]));
  EXPECT_EQ(read_all("06", decode::app_lock_controls),
            V(malformed(0, "a case of the controls of the app lock's cover")));
  using C = std::variant<AppLockCover, DrawingWireFault>;
  EXPECT_EQ(read_all("81 00", decode::app_lock_cover), C(AppLockLifted{}));
  EXPECT_EQ(read_all("81 02", decode::app_lock_cover), C(malformed(1, "a case of the cover of the app lock")));
}

TEST(ClockDecoders, FormatsTextsAndMoments) {
  using F = std::variant<ClockFormat, DrawingWireFault>;
  ClockFormat elapsed;
  elapsed.kind = ClockKind::Elapsed;
  EXPECT_EQ(read_all("A1 00 01", decode::clock_format), F(elapsed));
  EXPECT_EQ(read_all("A2 00 01 03 05", decode::clock_format), F(malformed(4, "a 64-bit float")));
  EXPECT_EQ(read_all("A1 01 00", decode::clock_format), F(malformed(0, "a clock's declaration with its kind")));
  EXPECT_EQ(read_all("A1 00 03", decode::clock_format), F(malformed(2, "a case of a clock's kind")));

  using M = std::variant<std::int64_t, DrawingWireFault>;
  const char* sentence = "a moment as a whole number of milliseconds";
  EXPECT_EQ(read_all("FB 40 8F 40 00 00 00 00 00", decode::moment), M(std::int64_t{1000}));
  EXPECT_EQ(read_all("FB 80 00 00 00 00 00 00 00", decode::moment), M(std::int64_t{0}));
  EXPECT_EQ(read_all("FB 43 3F FF FF FF FF FF FF", decode::moment), M(std::int64_t{9007199254740991}));
  EXPECT_EQ(read_all("FB 43 40 00 00 00 00 00 00", decode::moment), M(malformed(0, sentence)));
  EXPECT_EQ(read_all("FB 3F E0 00 00 00 00 00 00", decode::moment), M(malformed(0, sentence)));
  EXPECT_EQ(read_all("FB 7F F8 00 00 00 00 00 00", decode::moment), M(malformed(0, sentence)));

  using T = std::variant<ClockText, DrawingWireFault>;
  EXPECT_EQ(read_all("82 83 01 61 31 62 3A 30 F6", decode::clock_text),
            T(ClockText{ClockLineFixedWidth{"1", ":0"}, std::nullopt}));
  EXPECT_EQ(read_all("82 82 00 61 78 FB 40 8F 40 00 00 00 00 00", decode::clock_text),
            T(ClockText{ClockLineFlowing{"x"}, 1000}));
}

TEST(LinkAndRegionDecoders, Cases) {
  using L = std::variant<LinkOutcome, DrawingWireFault>;
  EXPECT_EQ(read_all("82 01 82 01 02", decode::link_outcome),
            L(LinkReceipt{LinkReceiptCase::NotOpened, LinkEnv::Alpha}));
  EXPECT_EQ(read_all("82 01 82 01 03", decode::link_outcome), L(malformed(4, "the env of a link")));
  EXPECT_EQ(read_all("81 00", decode::link_outcome), L(WebAuthenticationReturn{}));
  EXPECT_EQ(read_all("82 01 81 04", decode::link_outcome), L(malformed(3, "a case of the link receipt")));

  using G = std::variant<RegionReport, DrawingWireFault>;
  EXPECT_EQ(read_all("82 01 83 00 01 61 72", decode::region_report),
            G(RegionRefused{RegionMeasure::Height, "r"}));
  EXPECT_EQ(read_all("82 01 83 01 01 61 72", decode::region_report),
            G(malformed(3, "a case of the region report's error")));
  EXPECT_EQ(read_all("82 00 F5", decode::region_report), G(RegionRead{true}));

  using C = std::variant<std::optional<std::uint32_t>, DrawingWireFault>;
  EXPECT_EQ(read_all("F6", decode::optional_caret), C(std::optional<std::uint32_t>()));
  EXPECT_EQ(read_all("1A 00 01 00 00", decode::optional_caret), C(std::optional<std::uint32_t>(65536)));
  EXPECT_EQ(read_all("FB 00 00 00 00 00 00 00 00", decode::optional_caret), C(malformed(0, "an unsigned integer")));
}

TEST(CaptureDecoders, MountsAndAppearance) {
  using M = std::variant<CaptureMount, DrawingWireFault>;
  EXPECT_EQ(read_all("A0", decode::capture_mount), M(CaptureMount{}));
  EXPECT_EQ(read_all("A2 00 81 61 61 02 05", decode::capture_mount), M(CaptureMount{{"a"}, {}, 5}));
  EXPECT_EQ(read_all("A1 02 61 61", decode::capture_mount), M(malformed(2, "an unsigned integer")));
  using A = std::variant<AppearanceMode, DrawingWireFault>;
  EXPECT_EQ(read_all("03", decode::appearance_mode), A(malformed(0, "a case of the app's appearance mode")));
}

}  // namespace
}  // namespace tavrin::desktop::drawing_wire
