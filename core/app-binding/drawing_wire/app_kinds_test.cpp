#include "core/app-binding/drawing_wire/app_kinds.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/app-binding/drawing_wire/to_core.h"
#include "core/base/cbor_writer.h"

namespace tavrin::drawing_wire {
namespace {

namespace out = render::wire::cbor;
using Bytes = std::vector<std::uint8_t>;
using Places = std::function<void(out::Output&)>;

// [3, 0, [kind, places ...]] with `count` places written by `places`.
Bytes message(std::uint64_t kind, std::uint64_t count, const Places& places) {
  out::Output o;
  out::write_array_head(o, 3);
  out::write_uint(o, 3);
  out::write_uint(o, 0);
  out::write_array_head(o, count + 1);
  out::write_uint(o, kind);
  places(o);
  return o;
}

std::string outcome(const Bytes& bytes) {
  auto decoded = decode_message(bytes);
  return decoded ? "decoded" : decoded.error().display_text();
}

void bounds(out::Output& o, double left, double top, double width, double height) {
  out::write_array_head(o, 4);
  out::write_f64(o, left);
  out::write_f64(o, top);
  out::write_f64(o, width);
  out::write_f64(o, height);
}

void arrangement(out::Output& o, std::size_t size) { out::write_bytes(o, Bytes(size, 0x2A)); }

TEST(AppKinds, WindowFlagsAndTexts) {
  auto visible = decode_message(message(4, 2, [](auto& o) { out::write_uint(o, 7); out::write_bool(o, true); }));
  ASSERT_TRUE(visible) << visible.error();
  EXPECT_EQ(*visible->get_if<WindowVisible>(), (WindowVisible{7, true}));

  auto key = decode_message(message(27, 3, [](auto& o) {
    out::write_uint(o, 9);
    out::write_bool(o, false);
    out::write_text(o, "a later place");
  }));
  ASSERT_TRUE(key) << key.error();
  EXPECT_EQ(*key->get_if<WindowKey>(), (WindowKey{9, false}));

  auto excluded = decode_message(message(29, 2, [](auto& o) { out::write_uint(o, 1); out::write_bool(o, true); }));
  ASSERT_TRUE(excluded) << excluded.error();
  EXPECT_EQ(*excluded->get_if<WindowCaptureExclusion>(), (WindowCaptureExclusion{1, true}));

  auto link = decode_message(message(13, 1, [](auto& o) { out::write_text(o, "tavrin://chat/5"); }));
  ASSERT_TRUE(link) << link.error();
  EXPECT_EQ(link->get_if<LinkReceived>()->link, "tavrin://chat/5");

  auto alert = decode_message(message(78, 2, [](auto& o) { out::write_uint(o, 11); out::write_bool(o, true); }));
  ASSERT_TRUE(alert) << alert.error();
  EXPECT_EQ(*alert->get_if<AlertAnswered>(), (AlertAnswered{11, true}));

  auto unlock = decode_message(message(126, 1, [](auto& o) { out::write_uint(o, 3); }));
  ASSERT_TRUE(unlock) << unlock.error();
  EXPECT_EQ(unlock->get_if<AppLockUnlock>()->window, 3u);

  // Kinds without fields take stray places.
  for (const std::uint64_t kind : {110u, 111u, 127u}) {
    EXPECT_EQ(outcome(message(kind, 1, [](auto& o) { out::write_null(o); })), "decoded") << kind;
  }
}

TEST(AppKinds, FieldFaults) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"visible without its flag", message(4, 1, [](auto& o) { out::write_uint(o, 7); }),
       "expected an array that holds every place of its form at byte 3"},
      {"alert flag null", message(78, 2, [](auto& o) { out::write_uint(o, 1); out::write_null(o); }),
       "expected a boolean at byte 7"},
      {"link that is no text", message(13, 1, [](auto& o) { out::write_uint(o, 1); }),
       "expected text at byte 5"},
      {"key flag as a number", message(27, 2, [](auto& o) { out::write_uint(o, 1); out::write_uint(o, 1); }),
       "expected a boolean at byte 7"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(c.bytes), c.text) << c.name;
}

TEST(AppKinds, WindowBlockerSets) {
  struct Case {
    std::vector<std::uint64_t> numbers;
    std::string outcome;
    std::uint8_t bits = 0;
  };
  const std::vector<Case> cases = {
      {{}, "decoded", 0},
      {{0}, "decoded", 0b1},
      {{1, 5}, "decoded", 0b100010},
      {{3, 3}, "expected a set in ascending case number order at byte 8", 0},
      {{4, 2}, "expected a set in ascending case number order at byte 8", 0},
      {{6}, "expected a reason that defers the apply of a definition in a window at byte 7", 0},
      // Order is checked before the range.
      {{7, 6}, "expected a reason that defers the apply of a definition in a window at byte 7", 0},
  };
  for (const Case& c : cases) {
    const Bytes bytes = message(7, 2, [&](auto& o) {
      out::write_uint(o, 2);
      out::write_array_head(o, c.numbers.size());
      for (const auto n : c.numbers) out::write_uint(o, n);
    });
    auto decoded = decode_message(bytes);
    ASSERT_EQ(decoded ? "decoded" : decoded.error().display_text(), c.outcome);
    if (decoded) {
      EXPECT_EQ(decoded->get_if<WindowBlockers>()->window, 2u);
      EXPECT_EQ(decoded->get_if<WindowBlockers>()->blockers.bits, c.bits);
    }
  }
  auto one = decode_message(message(7, 2, [](auto& o) {
    out::write_uint(o, 2);
    out::write_array_head(o, 1);
    out::write_uint(o, 5);
  }));
  ASSERT_TRUE(one);
  EXPECT_TRUE(one->get_if<WindowBlockers>()->blockers.has(WindowBlocker::native_surface_standing));
  EXPECT_FALSE(one->get_if<WindowBlockers>()->blockers.has(WindowBlocker::screen_not_root));
}

TEST(AppKinds, WindowPlaceArrangements) {
  constexpr const char* kArrangementFault = "expected a display arrangement: a byte string of 1 to 1024 bytes at byte 6";
  struct Case {
    std::size_t size;
    std::string outcome;
  };
  for (const Case& c : std::vector<Case>{{0, kArrangementFault}, {1, "decoded"}, {1024, "decoded"},
                                         {1025, kArrangementFault}}) {
    auto decoded = decode_message(message(25, 1, [&](auto& o) { arrangement(o, c.size); }));
    ASSERT_EQ(decoded ? "decoded" : decoded.error().display_text(), c.outcome) << c.size;
    if (decoded) {
      EXPECT_EQ(decoded->get_if<WindowPlaceAsked>()->arrangement, Bytes(c.size, 0x2A));
    }
  }
}

TEST(AppKinds, SettledPlaceBounds) {
  struct Case {
    const char* name;
    double left, top, width, height;
    std::string outcome;
  };
  // The bounds array begins at byte 8, after the kind's two bytes and the
  // one-byte arrangement; its places are 9 bytes each.
  const std::vector<Case> cases = {
      {"smallest left", -2147483648.0, 0, 10, 10, "decoded"},
      {"left past 32 bits", -2147483649.0, 0, 10, 10, "expected a signed integer of 32 bits at byte 9"},
      {"fractional top", 0, 10.5, 10, 10,
       "expected a float that holds a whole number below 2^53 in absolute value at byte 18"},
      {"empty width", 0, 0, 0.0, 10, "expected an extent of at least one pixel at byte 27"},
      {"negative height", 0, 0, 10, -1, "expected an extent of at least one pixel at byte 36"},
  };
  for (const Case& c : cases) {
    auto decoded = decode_message(message(26, 3, [&](auto& o) {
      arrangement(o, 1);
      bounds(o, c.left, c.top, c.width, c.height);
      out::write_bool(o, true);
    }));
    ASSERT_EQ(decoded ? "decoded" : decoded.error().display_text(), c.outcome) << c.name;
  }
  auto settled = decode_message(message(26, 3, [](auto& o) {
    arrangement(o, 2);
    bounds(o, -5, 20, 800, 600);
    out::write_bool(o, false);
  }));
  ASSERT_TRUE(settled) << settled.error();
  const auto& place = *settled->get_if<WindowPlaceSettled>();
  EXPECT_EQ(place.arrangement, Bytes(2, 0x2A));
  EXPECT_EQ(place.bounds, (WindowPixelBounds{-5, 20, 800, 600}));
  EXPECT_FALSE(place.maximized);

  // Three bounds places: the array's own head is named; a fifth is skipped.
  auto short_bounds = decode_message(message(26, 3, [](auto& o) {
    arrangement(o, 1);
    out::write_array_head(o, 3);
    for (int i = 0; i < 3; ++i) out::write_f64(o, 1);
    out::write_bool(o, false);
  }));
  EXPECT_EQ(short_bounds ? "decoded" : short_bounds.error().display_text(),
            "expected an array that holds every place of its form at byte 8");
  auto long_bounds = decode_message(message(26, 3, [](auto& o) {
    arrangement(o, 1);
    out::write_array_head(o, 5);
    for (int i = 0; i < 5; ++i) out::write_f64(o, 1);
    out::write_bool(o, true);
  }));
  ASSERT_TRUE(long_bounds) << long_bounds.error();
  EXPECT_TRUE(long_bounds->get_if<WindowPlaceSettled>()->maximized);
}

}  // namespace
}  // namespace tavrin::drawing_wire
