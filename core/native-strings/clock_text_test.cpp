#include "core/native-strings/clock_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <string>

namespace tavrin::clock_text {
namespace {

constexpr std::uint8_t kEn = 0, kKo = 1;
constexpr std::int64_t kAnchor = 1'700'000'000'000;
constexpr std::int64_t kSecond = 1000;
constexpr std::int64_t kMinute = 60 * kSecond;
constexpr std::int64_t kHour = 60 * kMinute;
constexpr std::int64_t kDay = 24 * kHour;

ClockFormat clock_format(std::uint8_t kind, std::optional<std::uint8_t> style, bool bare_seconds = false) {
  ClockFormat s;
  s.anchor = static_cast<double>(kAnchor);
  s.kind = kind;
  s.style = style;
  s.bare_seconds = bare_seconds;
  return s;
}

TEST(ClockText, CountdownFormsAndTheirNextChange) {
  ClockFormat clock = clock_format(0, 1);
  clock.anchor = kAnchor + 0.7;  // the floor of the anchor counts
  // 90.5 s remaining shows 1:30 until 90 s before the anchor, plus 1 ms.
  EXPECT_EQ(format(clock, kAnchor - 90'500, kEn), (ClockText{"1:30", std::nullopt, kAnchor - 90'000 + 1}));
  EXPECT_EQ(format(clock, kAnchor - 90'000 + 1, kEn).text, "1:29");
  EXPECT_EQ(format(clock, kAnchor - (2 * kHour + 3 * kMinute + 4 * kSecond), kEn).text, "2:03:04");
  // A countdown that has passed shows zero and never changes again.
  EXPECT_EQ(format(clock, kAnchor + kHour, kEn), (ClockText{"0:00", std::nullopt, std::nullopt}));

  ClockFormat fixed = clock_format(0, std::nullopt);
  fixed.prefix = "in ";
  fixed.suffix = " left";
  EXPECT_EQ(format(fixed, kAnchor - 65 * kSecond, kEn), (ClockText{"in 01:05", " left", kAnchor - 65 * kSecond + 1}));
  EXPECT_EQ(format(fixed, kAnchor - (kHour + 5 * kSecond), kEn).text, "in 01:00:05");
  EXPECT_EQ(format(clock_format(0, 2), kAnchor, kEn), (ClockText{"00:00", "", std::nullopt}));

  ClockFormat bare = clock_format(0, 3, true);
  bare.suffix = "!";
  EXPECT_EQ(format(bare, kAnchor - (kHour + 1500), kEn), (ClockText{"3601s!", std::nullopt, kAnchor - 3601 * kSecond + 1}));

  // The duration style counts whole minutes and changes when one passes.
  EXPECT_EQ(format(clock_format(0, 0), kAnchor - 150 * kSecond, kEn),
            (ClockText{"2 mins", std::nullopt, kAnchor - 120 * kSecond + 1}));
  EXPECT_EQ(format(clock_format(0, 0), kAnchor - 61 * kSecond, kEn).text, "1 min");
  EXPECT_EQ(format(clock_format(0, 0), kAnchor - (3 * kHour + 7 * kMinute), kEn).text, "3h 7m");
  EXPECT_EQ(format(clock_format(0, 0), kAnchor - (3 * kHour + 7 * kMinute), kKo).text, "3시간 7분");
  EXPECT_EQ(format(clock_format(0, 0), kAnchor - 30 * kSecond, kEn), (ClockText{"0 mins", std::nullopt, std::nullopt}));
}

TEST(ClockText, ElapsedFormsAndTheirNextChange) {
  const std::int64_t now = kAnchor + 3725 * kSecond + 200;
  EXPECT_EQ(format(clock_format(1, 0), now, kEn), (ClockText{"1h 2m", std::nullopt, kAnchor + 63 * kMinute}));
  EXPECT_EQ(format(clock_format(1, 1), now, kEn), (ClockText{"1:02:05", std::nullopt, kAnchor + 3726 * kSecond}));
  EXPECT_EQ(format(clock_format(1, 2), kAnchor + 65 * kSecond, kEn).text, "1m 5s");
  EXPECT_EQ(format(clock_format(1, 2, true), kAnchor + 65 * kSecond, kEn).text, "1m 5s");
  EXPECT_EQ(format(clock_format(1, 2, true), kAnchor + 9 * kSecond, kEn).text, "9s");
  EXPECT_EQ(format(clock_format(1, std::nullopt), kAnchor + 9 * kSecond, kEn).text, "0m 9s");
  // Before the anchor the elapsed time is zero.
  EXPECT_EQ(format(clock_format(1, 1), kAnchor - kHour, kEn), (ClockText{"0:00", std::nullopt, kAnchor + kSecond}));
  // The ceiling of the anchor counts.
  ClockFormat fraction = clock_format(1, 1);
  fraction.anchor = kAnchor - 0.5;
  EXPECT_EQ(format(fraction, kAnchor + 999, kEn).text, "0:00");
}

TEST(ClockText, AgoPicksTheLargestUnitThatFits) {
  struct Case {
    std::int64_t elapsed;
    std::optional<std::uint8_t> style;
    const char* text;
    std::int64_t next;
  };
  const Case cases[] = {
      {59 * kSecond, 3, "Now", 60 * kSecond},
      {59 * kSecond, 2, "just now", 60 * kSecond},
      {59 * kSecond, std::nullopt, "just now", 60 * kSecond},
      {61 * kSecond, 3, "1m", 120 * kSecond},
      {61 * kSecond, 0, "1m ago", 120 * kSecond},
      {59 * kMinute, 2, "59m ago", kHour},
      {kHour, 2, "1h ago", 2 * kHour},
      {23 * kHour, 3, "23h", kDay},
      {6 * kDay, 2, "6d ago", 7 * kDay},
      {8 * kDay, 2, "1w ago", 14 * kDay},
      {28 * kDay, 2, "4w ago", 30 * kDay},  // weeks end where months begin
      {29 * kDay, 2, "4w ago", 30 * kDay},
      {30 * kDay, 2, "1mo ago", 60 * kDay},
      {400 * kDay, 3, "13mo", 420 * kDay},
  };
  for (const Case& c : cases) {
    ClockFormat s = clock_format(2, c.style);
    EXPECT_EQ(format(s, kAnchor + c.elapsed, kEn), (ClockText{c.text, std::nullopt, kAnchor + c.next}))
        << c.elapsed;
  }
  ClockFormat wrapped = clock_format(7, 2);
  wrapped.prefix = "(";
  wrapped.suffix = ")";
  EXPECT_EQ(format(wrapped, kAnchor + 2 * kHour, kKo).text, "(2시간 전)");
}

TEST(ClockText, WithoutAUsableAnchorThereIsNoText) {
  ClockFormat s = clock_format(0, 1);
  s.anchor.reset();
  EXPECT_EQ(format(s, kAnchor, kEn), ClockText{});
  for (const double anchor : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                              9e18, -9e18, 1e300}) {
    s.anchor = anchor;
    EXPECT_EQ(format(s, kAnchor, kEn), ClockText{}) << anchor;
  }
  // Far moments within bounds never overflow.
  s.anchor = 8.9e18;
  EXPECT_EQ(format(s, std::numeric_limits<std::int64_t>::min(), kEn).next_change.has_value(), true);
  s.kind = 2;
  s.anchor = -8.9e18;
  EXPECT_FALSE(format(s, std::numeric_limits<std::int64_t>::max(), kEn).text.empty());
}

// Node's Intl narrow relative time is the English oracle of the long ago form.
TEST(ClockTextOracle, EnglishAgoAgreesWithIntlRelativeTime) {
  FILE* pipe = popen(
      "node -e \"const r=new Intl.RelativeTimeFormat('en',{style:'narrow'});"
      "for(const [u,n] of [['minute',1],['minute',59],['hour',3],['day',2],['week',4],['month',1],['month',13]])"
      "console.log(r.format(-n,u))\"",
      "r");
  ASSERT_NE(pipe, nullptr);
  std::string answer;
  char buffer[512];
  std::size_t got = 0;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) answer.append(buffer, got);
  pclose(pipe);
  std::string ours;
  const std::pair<AgoUnit, std::int64_t> spans[] = {{AgoUnit::minute, 1}, {AgoUnit::minute, 59}, {AgoUnit::hour, 3},
                                                    {AgoUnit::day, 2},    {AgoUnit::week, 4},    {AgoUnit::month, 1},
                                                    {AgoUnit::month, 13}};
  for (const auto& [unit, count] : spans) ours += ago(AgoSpan{unit, count}, false, kEn) + "\n";
  EXPECT_EQ(ours, answer);
}

}  // namespace
}  // namespace tavrin::clock_text
