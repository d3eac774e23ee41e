#include "core/client-protocol/text_readers.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/client-protocol/testing/oracle.h"

namespace tavrin::client_protocol {
namespace {

TEST(VersionParse, ReadsUpToFourStrictPieces) {
  struct Case {
    const char* text;
    std::uint32_t a, b, c, d;
  };
  for (const auto& c : {Case{"1", 1, 0, 0, 0}, Case{"1.2.3.4", 1, 2, 3, 4}, Case{"0.0", 0, 0, 0, 0},
                        Case{"999999999", 999999999, 0, 0, 0}, Case{"10.0.1", 10, 0, 1, 0}}) {
    auto v = Version::parse(c.text);
    ASSERT_TRUE(v) << c.text;
    EXPECT_EQ(*v, (Version{{c.a, c.b, c.c, c.d}})) << c.text;
  }
  EXPECT_EQ(Version::parse("2.1"), Version::parse("2.1.0.0"));
  EXPECT_LT(*Version::parse("2.1"), *Version::parse("2.1.0.1"));
  for (const char* text : {"1.2.3.4.5", "1.2.3.4.", ".1", "1.", "1..2", "", "01.2", "+1", "-1", "1.2a",
                           "1234567890", " 1", "1 ", "4294967295"}) {
    EXPECT_EQ(Version::parse(text), std::nullopt) << text;
  }
}

TEST(ParseTimestamp, TableOfTheGrammar) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> ms;
  };
  const std::optional<std::int64_t> none;
  const auto feb1 = parse_timestamp("2024-02-01T00:00:00Z");
  const auto leap = parse_timestamp("2016-12-31T23:59:59Z");
  ASSERT_TRUE(feb1 && leap);
  for (const auto& c : {
           Case{"1970-01-01T00:00:00Z", 0},
           Case{"1970-01-01T00:00Z", 0},
           Case{"1970-01-01t00:00:00.001z", 1},
           Case{"1970-01-01T01:00:00+01:00", 0},
           Case{"1970-01-01T00:00:00-00:30", 1'800'000},
           Case{"1970-01-01T00:00:00.9999999Z", 999},
           Case{"1969-12-31T23:59:59Z", -1'000},
           Case{"0000-03-01T00:00:00Z", -62'162'035'200'000},
           Case{"9999-12-31T23:59:59.999Z", 253'402'300'799'999},
           Case{"2024-01-31T24:00:00Z", *feb1},
           Case{"2016-12-31T23:59:60Z", *leap},
           Case{"2024-01-01T00:00:00+00:00:30", 1'704'067'170'000},
           Case{"2024-01-01T00:00:00+18:00", 1'704'002'400'000},
           Case{"2024-01-01T00:00:00.Z", 1'704'067'200'000},
           Case{"2023-02-29T00:00:00Z", none},
           Case{"1900-02-29T00:00:00Z", none},
           Case{"2024-04-31T00:00:00Z", none},
           Case{"2024-00-10T00:00:00Z", none},
           Case{"2024-01-00T00:00:00Z", none},
           Case{"2024-01-31T24:00:00.5Z", none},
           Case{"2024-01-31T24:00Z", none},
           Case{"2024-01-31T24:00:00+01", none},
           Case{"2016-12-31T23:58:60Z", none},
           Case{"2016-12-31T23:59:60+01", none},
           Case{"2024-01-01T00:00:00+18:01", none},
           Case{"2024-01-01T00:00:00+0100", none},
           Case{"2024-01-01T00:00:00", none},
           Case{"2024-01-01T00:00:00Zx", none},
           Case{"2024-01-01T00:00:00.1234567891Z", none},
           Case{"2024-01-01T00:00.5Z", none},
           Case{"2024-1-01T00:00Z", none},
           Case{"2024-01-01 00:00:00Z", none},
           Case{"2024-01-01T00:60:00Z", none},
           Case{"2024-01-01T00:00:00+01:60", none},
           Case{"", none},
       }) {
    EXPECT_EQ(parse_timestamp(c.text), c.ms) << c.text;
  }
  EXPECT_TRUE(parse_timestamp("2024-02-29T00:00:00Z"));
  EXPECT_TRUE(parse_timestamp("2000-02-29T00:00:00Z"));
}

TEST(DaysSinceEpoch, CivilDates) {
  EXPECT_EQ(days_since_epoch(1970, 1, 1), 0);
  EXPECT_EQ(days_since_epoch(1969, 12, 31), -1);
  EXPECT_EQ(days_since_epoch(2000, 3, 1), 11'017);
  EXPECT_EQ(days_since_epoch(0, 1, 1), -719'528);
}

// Random texts near the grammar, read by us and by a Python reference whose
// calendar is datetime's and whose values fromisoformat confirms.
TEST(ParseTimestamp, AgreesWithPythonOnRandomTexts) {
  std::mt19937 gen(20261217);
  auto two = [&](int max) {
    const int v = static_cast<int>(gen() % static_cast<unsigned>(max + 1));
    return std::string(1, static_cast<char>('0' + v / 10)) + static_cast<char>('0' + v % 10);
  };
  const std::string noise = "0123456789-:TtZz+. x";
  std::vector<std::string> texts;
  for (int i = 0; i < 3000; ++i) {
    std::string year = std::to_string(1 + gen() % 9999);
    year = std::string(4 - year.size(), '0') + year;
    std::string t = year + "-" + two(13) + "-" + two(31) + (gen() % 2 ? "T" : "t") + two(24) + ":" + two(60);
    if (gen() % 4 != 0) {
      t += ":" + two(60);
      if (gen() % 2) {
        t += ".";
        const int digits = static_cast<int>(gen() % 11);
        for (int k = 0; k < digits; ++k) t += static_cast<char>('0' + gen() % 10);
      }
    }
    switch (gen() % 5) {
      case 0: t += gen() % 2 ? "Z" : "z"; break;
      case 1: t += std::string(gen() % 2 ? "+" : "-") + two(19); break;
      case 2: t += std::string(gen() % 2 ? "+" : "-") + two(19) + ":" + two(60); break;
      case 3: t += std::string(gen() % 2 ? "+" : "-") + two(19) + ":" + two(60) + ":" + two(60); break;
      default: break;
    }
    const int mutations = gen() % 3 == 0 ? 1 + static_cast<int>(gen() % 2) : 0;
    for (int k = 0; k < mutations && !t.empty(); ++k) {
      const std::size_t at = gen() % t.size();
      const char c = noise[gen() % noise.size()];
      switch (gen() % 3) {
        case 0: t[at] = c; break;
        case 1: t.erase(at, 1); break;
        default: t.insert(at, 1, c); break;
      }
    }
    texts.push_back(t);
  }
  std::string source = std::string(std::getenv("TAVRIN_SOURCE_DIR") ? std::getenv("TAVRIN_SOURCE_DIR") : ".") +
                       "/core/client-protocol/testing/rfc3339_oracle.py";
  const auto answers = testing::run_oracle("/usr/bin/python3 " + source, texts);
  ASSERT_EQ(answers.size(), texts.size());
  int valid = 0;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    ASSERT_EQ(answers[i].find("mismatch"), std::string::npos) << texts[i] << " " << answers[i];
    const auto ours = parse_timestamp(texts[i]);
    if (answers[i] == "none") {
      EXPECT_EQ(ours, std::nullopt) << texts[i];
    } else {
      ++valid;
      EXPECT_EQ(ours, std::optional<std::int64_t>(std::stoll(answers[i]))) << texts[i];
    }
  }
  // The generator reaches both sides of the grammar.
  EXPECT_GT(valid, 300);
  EXPECT_LT(valid, 2700);
}

}  // namespace
}  // namespace tavrin::client_protocol
