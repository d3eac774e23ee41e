#include <gtest/gtest.h>

#include <cmath>

#include "desktop/RenderWire/render_decoders.h"
#include "desktop/RenderWire/render_test_support.h"
#include "desktop/WireBytes/testing/cbor_builder.h"

namespace tavrin::desktop::render_wire {
namespace {

using testing::C;

C rgba(std::uint64_t r, std::uint64_t g, std::uint64_t b, double a) {
  return C::arr({C::u(r), C::u(g), C::u(b), C::f(a)});
}
C fixed(std::uint64_t r, std::uint64_t g, std::uint64_t b, double a) { return C::arr({C::u(0), rgba(r, g, b, a)}); }
C atom(std::uint64_t kind) { return C::map({{0, C::u(kind)}}); }

TEST(PaintDecoder, ColorsResolvePerAppearance) {
  auto red = read_whole(fixed(255, 0, 0, 1.0), decode::color);
  ASSERT_FALSE(fault_of(red));
  EXPECT_EQ(resolve(std::get<RenderColor>(red), Appearance::Dark), (ResolvedColor{255, 0, 0, 255}));
  auto pair = read_whole(C::arr({C::u(1), rgba(255, 255, 255, 1.0), rgba(0, 0, 0, 1.0)}), decode::color);
  EXPECT_EQ(resolve(std::get<RenderColor>(pair), Appearance::Light), (ResolvedColor{255, 255, 255, 255}));
  EXPECT_EQ(resolve(std::get<RenderColor>(pair), Appearance::Dark), (ResolvedColor{0, 0, 0, 255}));
  auto adaptive = read_whole(C::arr({C::u(2), C::f(0.5)}), decode::color);
  EXPECT_EQ(resolve(std::get<RenderColor>(adaptive), Appearance::Light), (ResolvedColor{0, 0, 0, 128}));
  EXPECT_EQ(resolve(std::get<RenderColor>(adaptive), Appearance::Dark), (ResolvedColor{255, 255, 255, 128}));
  // 0.5 * 255 = 127.5 rounds to the even 128; NaN and below 0 give 0.
  EXPECT_EQ(resolve(ColorAdaptive{std::nan("")}, Appearance::Dark).a, 0);
  EXPECT_EQ(resolve(ColorAdaptive{7.0}, Appearance::Dark).a, 255);
  auto surplus = read_whole(C::arr({C::u(0), C::arr({C::u(0), C::u(0), C::u(0), C::f(1), C::u(7)})}), decode::color);
  EXPECT_FALSE(fault_of(surplus));

  struct Case {
    C bytes;
    RenderWireFault fault;
  };
  const Case refusals[] = {
      {fixed(256, 0, 0, 1.0), malformed(3, "a color channel from 0 to 255")},
      {C::arr({C::u(3), C::f(0.5)}), malformed(0, "a color")},
      {C::arr({C::u(0)}), malformed(0, "an array that holds every position of its form")},
      {C::arr({C::u(0), C::arr({C::u(0), C::u(0), C::u(0), C::u(1)})}), malformed(6, "a 64-bit float")},
  };
  for (const auto& c : refusals) EXPECT_EQ(fault_of(read_whole(c.bytes, decode::color)), c.fault);
}

TEST(PaintDecoder, GradientsAndFills) {
  auto g = read_whole(C::map({{0, C::arr({C::f(0), C::f(0)})}, {1, C::arr({C::f(1), C::f(1)})}}), decode::gradient);
  ASSERT_FALSE(fault_of(g));
  EXPECT_TRUE(std::get<RenderGradient>(g).stops.empty());
  EXPECT_EQ(fault_of(read_whole(C::map({{0, C::arr({C::f(0), C::f(0)})}}), decode::gradient)),
            malformed(0, "a gradient with start and end"));
  EXPECT_EQ(fault_of(read_whole(C::arr({C::u(2), C::u(0)}), decode::fill)), malformed(0, "a fill"));
}

TEST(MotionDecoder, CurvesPhasesAndMotions) {
  using V = std::variant<RenderCurveKind, RenderWireFault>;
  EXPECT_EQ(read_whole(C::arr({C::u(1), C::u(2), C::f(0.3)}), decode::curve_kind),
            V(EaseCurve{MotionValuesEaseKind::InOut, 0.3}));
  EXPECT_EQ(fault_of(read_whole(C::arr({C::u(4)}), decode::curve_kind)), malformed(0, "a curve kind"));
  EXPECT_EQ(fault_of(read_whole(C::arr({C::u(0), C::f(0.25), C::f(0.1), C::f(0.25), C::f(1)}), decode::curve_kind)),
            malformed(0, "an array that holds every position of its form"));
  EXPECT_EQ(fault_of(read_whole(C::map({{0, C::arr({C::u(3), C::f(1), C::f(1), C::f(1), C::f(0)})}, {3, C::b(true)}}),
                                decode::curve)),
            malformed(0, "an autoreverse on a curve that repeats"));
  auto forever = read_whole(C::map({{0, C::arr({C::u(2), C::f(1), C::f(1), C::f(0)})}, {2, C::b(true)}, {3, C::b(true)}}),
                            decode::curve);
  EXPECT_EQ(std::get<RenderCurve>(forever).repeat, RenderCurveRepeat::ForeverAutoreversing);

  EXPECT_EQ(read_whole(C::arr({C::u(0), C::f(0.5), C::null()}), decode::motion_phase),
            (std::variant<RenderMotionPhase, RenderWireFault>(PhaseDuration{0.5, std::nullopt})));
  EXPECT_EQ(fault_of(read_whole(C::arr({C::u(2), C::f(1.0)}), decode::motion_phase)), malformed(0, "a motion phase"));
  EXPECT_EQ(fault_of(read_whole(C::map({{0, C::u(27)}}), decode::motion_atom)), malformed(2, "a motion kind"));
  auto with_key6 = read_whole(C::map({{0, C::u(26)}, {6, C::map({})}}), decode::motion_atom);
  EXPECT_EQ(std::get<RenderMotionAtom>(with_key6).kind, MotionKind::Waveform);

  struct Case {
    C bytes;
    std::optional<RenderWireFault> fault;
    RenderMotionHaptic haptic = RenderMotionHaptic::Plays;
    RenderPerpetualPlayback playback = RenderPerpetualPlayback::Running;
  };
  const Case motions[] = {
      {C::map({}), malformed(0, "a motion with its atom")},
      {C::map({{0, atom(1)}, {10, C::b(true)}}), std::nullopt, RenderMotionHaptic::PlaysOnChange},
      {C::map({{0, atom(1)}, {10, C::b(true)}, {11, C::b(false)}}),
       malformed(0, "a motion haptic that is either suppressed or played on change")},
      {C::map({{0, atom(1)}, {11, C::b(false)}}), std::nullopt, RenderMotionHaptic::Suppressed},
      {C::map({{0, atom(1)}, {13, C::b(true)}}), malformed(0, "a canonical frame on a stopped motion")},
      {C::map({{0, atom(1)}, {12, C::b(true)}, {13, C::b(true)}}), std::nullopt, RenderMotionHaptic::Plays,
       RenderPerpetualPlayback::CanonicalFrame},
      {C::map({{0, atom(1)}, {2, C::u(1)}}), malformed(6, "a 64-bit float")},
  };
  for (const auto& c : motions) {
    auto got = read_whole(c.bytes, decode::motion);
    EXPECT_EQ(fault_of(got), c.fault);
    if (!c.fault) {
      EXPECT_EQ(std::get<RenderMotion>(got).haptic, c.haptic);
      EXPECT_EQ(std::get<RenderMotion>(got).playback, c.playback);
    }
  }
}

TEST(JsonDecoder, FloatsOnlyAndOrderedKeys) {
  EXPECT_EQ(fault_of(read_whole(C::u(0), decode::json)), malformed(0, "a JSON value"));
  EXPECT_EQ(read_whole(C::f(0), decode::json), (std::variant<JsonValue, RenderWireFault>(JsonValue{0.0})));
  EXPECT_EQ(fault_of(read_whole(C::names({{"b", C::null()}, {"a", C::null()}}), decode::json)),
            malformed(4, "map keys in the order of their encoded bytes"));
  EXPECT_FALSE(fault_of(read_whole(C::names({{"b", C::null()}, {"aa", C::null()}}), decode::json)));
  EXPECT_EQ(fault_of(read_whole(C::names({{"a", C::null()}, {"a", C::null()}}), decode::json)),
            malformed(4, "map keys in the order of their encoded bytes"));
  std::vector<std::uint8_t> deep(129, 0x81);
  deep.push_back(0xF6);
  EXPECT_EQ(fault_of(read_whole(deep, decode::json)), malformed(129, "nesting within the limit of the format"));
  deep.erase(deep.begin());
  EXPECT_FALSE(fault_of(read_whole(deep, decode::json)));
}

C qr(std::uint64_t side, std::size_t bytes) {
  std::vector<C> modules(bytes, C::u(0xA5));
  C paint = C::map({{0, C::u(4)}});
  return C::map({{0, C::u(side)}, {1, C::arr(modules)}, {2, paint}, {3, paint}, {4, C::t("friend")}});
}

TEST(QrSymbolDecoder, ModulesFillTheSide) {
  EXPECT_FALSE(fault_of(read_whole(qr(21, 56), decode::qr_symbol)));
  EXPECT_EQ(fault_of(read_whole(qr(21, 55), decode::qr_symbol)), malformed(0, "a QR symbol whose modules fill its side"));
  EXPECT_EQ(fault_of(read_whole(qr(21, 57), decode::qr_symbol)), malformed(0, "a QR symbol whose modules fill its side"));
  EXPECT_FALSE(fault_of(read_whole(qr(0, 0), decode::qr_symbol)));
  EXPECT_EQ(fault_of(read_whole(qr(65536, 0), decode::qr_symbol)), malformed(2, "a 16-bit count of QR modules"));
  EXPECT_EQ(fault_of(read_whole(C::map({{1, C::arr({C::u(256)})}}), decode::qr_symbol)),
            malformed(3, "a byte of QR modules"));
  EXPECT_EQ(fault_of(read_whole(C::map({{0, C::u(1)}}), decode::qr_symbol)), malformed(0, "a QR symbol with its modules"));
}

C week(int filled) {
  std::vector<C> slots;
  for (int i = 0; i < 7; ++i) {
    slots.push_back(i < filled ? C::arr({C::t("2026-12-0" + std::to_string(i + 1)), C::u(i + 1), C::u(3)}) : C::null());
  }
  return C::arr(slots);
}

C calendar(std::uint64_t months, std::uint64_t aligned, C weekdays) {
  std::vector<C> list;
  for (std::uint64_t i = 0; i < months; ++i) list.push_back(C::arr({C::t("2026-12"), C::t("December"), C::arr({week(7)})}));
  C ink = fixed(0, 0, 0, 1);
  return C::map({{0, C::arr(list)}, {1, weekdays}, {2, C::u(aligned)}, {5, ink}, {6, ink}, {7, ink}, {8, ink}, {9, ink}});
}

TEST(CalendarDecoder, MonthsWeeksAndWeekdays) {
  auto seven = C::arr({C::t("S"), C::t("M"), C::t("T"), C::t("W"), C::t("T"), C::t("F"), C::t("S")});
  auto six = C::arr({C::t("S"), C::t("M"), C::t("T"), C::t("W"), C::t("T"), C::t("F")});
  auto ok = read_whole(calendar(2, 1, seven), decode::bubbles_calendar);
  ASSERT_FALSE(fault_of(ok));
  EXPECT_EQ(std::get<RenderBubblesCalendar>(ok).months[0].weeks[0][6]->day, 7u);
  EXPECT_EQ(fault_of(read_whole(calendar(2, 2, seven), decode::bubbles_calendar)),
            malformed(0, "a calendar whose aligned month is one of its months"));
  EXPECT_EQ(fault_of(read_whole(calendar(0, 0, seven), decode::bubbles_calendar)),
            malformed(0, "a calendar whose aligned month is one of its months"));
  auto bad_weekdays = fault_of(read_whole(calendar(1, 0, six), decode::bubbles_calendar));
  ASSERT_TRUE(bad_weekdays);
  EXPECT_EQ(std::get<Malformed>(*bad_weekdays).expected, "seven weekday titles");
  auto empty_week = C::arr({C::null(), C::null(), C::null(), C::null(), C::null(), C::null(), C::null()});
  C one = C::map({{0, C::arr({C::arr({C::t("k"), C::t("t"), C::arr({empty_week})})})}});
  EXPECT_EQ(fault_of(read_whole(one, decode::bubbles_calendar)),
            malformed(0, "a calendar with its months, weekdays, aligned month and five colours"));
  C short_week = C::map({{0, C::arr({C::arr({C::t("k"), C::t("t"), C::arr({C::arr({C::null()})})})})}});
  auto short_fault = fault_of(read_whole(short_week, decode::bubbles_calendar));
  ASSERT_TRUE(short_fault);
  EXPECT_EQ(std::get<Malformed>(*short_fault).expected, "a week of seven slots");
}

TEST(StyleDecoder, SizeRulesFlagsAndCarriedMembers) {
  using M = RenderStyleMember;
  struct Case {
    C bytes;
    std::optional<const char*> fault;
    RenderStyleMemberSet carried = 0;
  };
  const Case cases[] = {
      {C::map({}), std::nullopt, 0},
      {C::map({{4, C::f(100)}}), std::nullopt, only(M::Width)},
      {C::map({{24, C::f(0.5)}}), std::nullopt, only(M::Width)},
      {C::map({{4, C::f(100)}, {24, C::f(0.5)}}), "a style width of one form"},
      {C::map({{25, C::f(20)}}), "a style width of one form"},
      {C::map({{7, C::b(true)}}), std::nullopt, only(M::MaxWidth)},
      {C::map({{7, C::b(false)}}), std::nullopt, 0},
      {C::map({{6, C::f(300)}, {27, C::f(0.5)}}), "a style max_width of one form"},
      {C::map({{8, C::f(40)}, {9, C::b(true)}}), "a style max_height of one form"},
      {C::map({{8, C::f(40)}, {9, C::b(false)}}), std::nullopt, only(M::MaxHeight)},
      {C::map({{22, C::b(true)}}), std::nullopt, only(M::HitDisabled)},
      {C::map({{23, C::b(true)}}), std::nullopt, 0},
      {C::map({{18, C::u(3)}}), std::nullopt, 0},
      {C::map({{52, C::arr({C::u(0), C::u(3)})}}), std::nullopt, only(M::EdgeToEdge)},
      {C::map({{52, C::arr({})}}), std::nullopt, 0},
      {C::map({{39, C::arr({})}}), std::nullopt, 0},
      {C::map({{33, C::map({{0, C::u(1)}})}}), std::nullopt, 0},
      {C::map({{5, C::f(10)}, {26, C::f(3)}}), std::nullopt, only(M::Height) | only(M::MinWidth)},
  };
  for (const auto& c : cases) {
    auto got = read_whole(c.bytes, decode::style);
    if (c.fault) {
      EXPECT_EQ(fault_of(got), malformed(0, *c.fault));
    } else {
      ASSERT_FALSE(fault_of(got)) << to_string(*fault_of(got));
      EXPECT_EQ(std::get<RenderStyle>(got).carried(), c.carried);
    }
  }
  auto flags = read_whole(C::map({{22, C::b(true)}, {23, C::b(true)}}), decode::style);
  EXPECT_EQ(std::get<RenderStyle>(flags).flags, Clip | HitDisabledFlag);
  auto weight = read_whole(C::map({{18, C::u(3)}}), decode::style);
  EXPECT_EQ(std::get<RenderStyle>(weight).font_weight, FontWeight::Bold);
  EXPECT_EQ(fault_of(read_whole(C::map({{18, C::u(4)}}), decode::style)), malformed(2, "a font weight"));
  EXPECT_EQ(fault_of(read_whole(C::map({{10, C::u(9)}}), decode::style)), malformed(2, "an alignment"));
  EXPECT_EQ(fault_of(read_whole(C::map({{52, C::arr({C::u(3), C::u(0)})}}), decode::style)),
            malformed(5, "edges in ascending order"));
  auto edges = read_whole(C::map({{52, C::arr({C::u(0), C::u(3)})}}), decode::style);
  EXPECT_EQ(std::get<RenderStyle>(edges).edge_to_edge, 1 | 8);
  EXPECT_EQ(fault_of(read_whole(C::map({{58, C::map({})}}), decode::style)), malformed(3, "a glass with its material"));
  auto glass = read_whole(C::map({{58, C::map({{3, C::arr({C::u(1), C::null()})}})}}), decode::style);
  ASSERT_FALSE(fault_of(glass));
  EXPECT_EQ(std::get<RenderStyle>(glass).glass->material, (RenderGlassMaterial{GlassMaterialKind::Regular, std::nullopt}));
}

TEST(RenderWireSchema, Tables) {
  EXPECT_EQ(schema::alignments(4), RenderAlignment::Center);
  EXPECT_EQ(schema::alignments(9), std::nullopt);
  EXPECT_EQ(schema::style_members(5), RenderStyleMember::Height);
  EXPECT_EQ(schema::style_members(26), RenderStyleMember::MinWidth);
  EXPECT_EQ(schema::style_members(7), std::nullopt);
  EXPECT_EQ(schema::style_members(60), std::nullopt);
  EXPECT_EQ(schema::motion_kinds(26), MotionKind::Waveform);
  EXPECT_EQ(schema::motion_kinds(27), std::nullopt);
  EXPECT_EQ(schema::hit_shape_named("rounded_rect"), StyleHitShape::RoundedRect);
  EXPECT_EQ(schema::hit_shape_named("Rounded_rect"), std::nullopt);
  EXPECT_EQ(schema::hit_shape_named("rounded-rect"), std::nullopt);
  EXPECT_EQ(schema::shape_named("rounded_rect"), std::nullopt);
  EXPECT_EQ(schema::text_align_named(std::nullopt), std::nullopt);
  // Every member's key maps back to the member.
  for (int m = 0; m < 46; ++m) {
    const auto member = static_cast<RenderStyleMember>(m);
    EXPECT_EQ(schema::style_members(schema::style_key_of(member)), member);
  }
}

TEST(TransitionPlays, ShapesAndPlays) {
  auto shape = read_whole(C::map({{0, C::f(1)}, {1, C::u(4)}, {2, C::f(0)}, {3, C::f(8)}}), decode::transition_shape);
  ASSERT_FALSE(fault_of(shape));
  EXPECT_EQ(std::get<RenderTransitionShape>(shape).edge_distance, 1.0);
  EXPECT_FALSE(std::get<RenderTransitionShape>(shape).fades);
  EXPECT_EQ(fault_of(read_whole(C::map({}), decode::transition_play)),
            malformed(0, "a transition play with shape and curve"));
  EXPECT_EQ(fault_of(read_whole(C::map({{0, C::map({{0, C::f(1)}, {1, C::u(4)}, {2, C::f(0)}, {3, C::f(8)}})}}),
                                decode::transition_play)),
            malformed(0, "a transition play with shape and curve"));
}

C chat_style(std::initializer_list<std::pair<std::uint64_t, C>> extra, int without = -1) {
  std::vector<std::pair<std::uint64_t, C>> entries;
  for (std::uint64_t k = 0; k <= 8; ++k) {
    if (static_cast<int>(k) != without) entries.emplace_back(k, fixed(1, 2, 3, 1));
  }
  entries.emplace_back(9, C::f(1));
  for (const auto& e : extra) entries.push_back(e);
  C c = C::raw({});
  std::vector<std::uint8_t> bytes;
  wire_bytes::append_head(bytes, 0xA0, entries.size());
  for (const auto& [k, v] : entries) {
    wire_bytes::append_head(bytes, 0x00, k);
    bytes.insert(bytes.end(), v.bytes().begin(), v.bytes().end());
  }
  return C::raw(bytes);
}

TEST(FixedUseDecoder, CasesAndTheChatRoomStyle) {
  EXPECT_EQ(fault_of(read_whole(C::arr({C::u(4), C::u(0)}), decode::fixed_use)), malformed(0, "a fixed use"));
  EXPECT_EQ(fault_of(read_whole(C::arr({C::u(8), C::u(0)}), decode::fixed_use)), malformed(0, "a fixed use"));
  EXPECT_EQ(fault_of(read_whole(C::arr({C::u(5)}), decode::fixed_use)),
            malformed(0, "an array that holds every position of its form"));
  EXPECT_FALSE(fault_of(read_whole(C::arr({C::u(5), C::u(2)}), decode::fixed_use)));

  auto plain = read_whole(chat_style({}), decode::chat_room_style);
  ASSERT_FALSE(fault_of(plain));
  EXPECT_EQ(std::get<RenderChatRoomStyle>(plain).busy_rings(), RenderPerpetualPlayback::Running);
  EXPECT_EQ(std::get<RenderChatRoomStyle>(plain).members.size(), 10u);
  EXPECT_EQ(fault_of(read_whole(chat_style({}, 5), decode::chat_room_style)),
            malformed(0, "a chat room style with its nine colours and its text scale"));
  auto lift = fault_of(read_whole(chat_style({{16, C::u(1)}}), decode::chat_room_style));
  ASSERT_TRUE(lift);
  EXPECT_EQ(std::get<Malformed>(*lift).expected, "a 64-bit float");
  C cyc = C::arr({C::f(1), C::u(0)});
  auto arc = C::map({{0, C::u(1)}, {1, C::u(1)}, {2, C::f(1)}, {3, C::f(1)}, {4, C::f(1)}, {5, cyc}, {6, C::u(1)}, {7, C::f(0)}});
  EXPECT_FALSE(fault_of(read_whole(chat_style({{37, arc}}), decode::chat_room_style)));
  auto bad_arc = C::map({{2, C::f(1)}, {3, C::f(1)}, {4, C::f(1)}, {5, cyc}, {6, C::u(2)}, {7, C::f(0)}});
  auto bad_arc_fault = fault_of(read_whole(chat_style({{37, bad_arc}}), decode::chat_room_style));
  ASSERT_TRUE(bad_arc_fault);
  EXPECT_EQ(std::get<Malformed>(*bad_arc_fault).expected, "a line end");
  auto bounce = C::map({{0, cyc}, {1, C::f(0.1)}});
  auto bounce_fault = fault_of(read_whole(chat_style({{19, bounce}}), decode::chat_room_style));
  ASSERT_TRUE(bounce_fault);
  EXPECT_EQ(std::get<Malformed>(*bounce_fault).expected, "a typing bounce with cycle, phase step and amplitude");
}

TEST(ValueDecoder, KindsAndPayloads) {
  for (std::uint64_t kind : {7, 14, 23}) {
    EXPECT_EQ(fault_of(read_whole(C::arr({C::u(kind), C::u(0)}), decode::value)), malformed(0, "a prop value"));
  }
  EXPECT_EQ(fault_of(read_whole(C::arr({C::u(3)}), decode::value)),
            malformed(0, "an array that holds every position of its form"));
  auto text = read_whole(C::arr({C::u(3), C::t("hi"), C::u(9)}), decode::value);
  ASSERT_FALSE(fault_of(text));
  EXPECT_EQ(std::get<value::String>(std::get<RenderValue>(text)).value, "hi");
  auto run = read_whole(C::arr({C::u(10), C::arr({C::map({{0, C::t("x")}, {4, C::b(true)}, {5, C::b(true)}, {6, C::map({})}})})}),
                        decode::value);
  ASSERT_FALSE(fault_of(run));
  EXPECT_EQ(std::get<value::Runs>(std::get<RenderValue>(run)).value[0].decorations, 3);
  auto rows = read_whole(C::arr({C::u(12), C::arr({C::map({{0, C::t("a")}}), C::map({{0, C::t("b")}, {3, C::b(false)}})})}),
                         decode::value);
  ASSERT_FALSE(fault_of(rows));
  EXPECT_EQ(std::get<value::MenuRows>(std::get<RenderValue>(rows)).value[0].check, RenderMenuRowCheck::NotCheckable);
  EXPECT_EQ(std::get<value::MenuRows>(std::get<RenderValue>(rows)).value[1].check, RenderMenuRowCheck::Unchecked);
  auto none = read_whole(C::arr({C::u(13), C::arr({}), C::null()}), decode::value);
  ASSERT_FALSE(fault_of(none));
  const auto& d = std::get<value::Destinations>(std::get<RenderValue>(none)).value;
  EXPECT_TRUE(d.entries.empty());
  EXPECT_TRUE(std::holds_alternative<StepNone>(d.step));
  EXPECT_EQ(fault_of(read_whole(C::arr({C::u(13), C::arr({}), C::arr({C::u(0)})}), decode::value)),
            malformed(3, "a destination step"));
  EXPECT_EQ(fault_of(read_whole(C::arr({C::u(15), C::map({{1, C::f(1)}})}), decode::value)),
            malformed(2, "a format with its kind"));
  EXPECT_EQ(fault_of(read_whole(C::arr({C::u(15), C::map({{0, C::u(0)}, {5, C::u(4)}})}), decode::value)),
            malformed(6, "a format style"));
  EXPECT_EQ(fault_of(read_whole(C::arr({C::u(21), C::arr({C::u(4)})}), decode::value)), malformed(2, "an image"));
  EXPECT_EQ(fault_of(read_whole(C::arr({C::u(16), C::arr({C::u(2), C::t("x")})}), decode::value)),
            malformed(2, "a press value"));
  auto display = read_whole(C::arr({C::u(19), C::t("abc"), C::arr({C::u(1), C::u(2)})}), decode::value);
  ASSERT_FALSE(fault_of(display));
  EXPECT_EQ(std::get<value::TextInputDisplay>(std::get<RenderValue>(display)).value.indexes,
            (std::vector<std::uint32_t>{1, 2}));
  EXPECT_EQ(fault_of(read_whole(C::arr({C::u(2), C::map({})}), decode::value)), malformed(2, "an array"));
}

}  // namespace
}  // namespace tavrin::desktop::render_wire
