// Values made from two outside tools (tests/wire-oracles/make_qr_calendar_fixtures.py):
// a QR symbol whose modules qrencode computed, and bubbles calendars whose
// weeks Python's calendar module laid out, both encoded by Python's cbor2.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "desktop/RenderWire/render_test_support.h"
#include "desktop/WireBytes/testing/hex.h"

namespace tavrin::desktop::render_wire {
namespace {

struct Fixtures {
  std::vector<std::uint8_t> qr;
  std::vector<std::string> rows;
  struct Month {
    int year = 0, month = 0;
    std::vector<std::uint8_t> bytes;
    std::vector<std::array<int, 7>> weeks;
  };
  std::vector<Month> months;
};

Fixtures load() {
  Fixtures f;
  const char* root = std::getenv("TAVRIN_SOURCE_DIR");
  if (root == nullptr) return f;
  std::ifstream file(std::string(root) + "/desktop/RenderWire/testdata/qr_calendar.txt");
  std::string line;
  while (std::getline(file, line)) {
    std::istringstream in(line);
    std::string tag;
    in >> tag;
    if (tag == "qr") {
      std::string h;
      in >> h;
      f.qr = desktop::testing::hex(h);
    } else if (tag == "row") {
      std::string r;
      in >> r;
      f.rows.push_back(r);
    } else if (tag == "calendar") {
      Fixtures::Month m;
      std::string h;
      in >> m.year >> m.month >> h;
      m.bytes = desktop::testing::hex(h);
      f.months.push_back(std::move(m));
    } else if (tag == "week") {
      std::array<int, 7> days{};
      for (auto& d : days) in >> d;
      f.months.back().weeks.push_back(days);
    }
  }
  return f;
}

TEST(OutsideTools, QrModulesMatchQrencode) {
  const auto f = load();
  ASSERT_FALSE(f.qr.empty());
  auto got = read_whole(f.qr, decode::value);
  ASSERT_FALSE(fault_of(got)) << to_string(*fault_of(got));
  const auto& symbol = std::get<value::QrSymbol>(std::get<RenderValue>(got)).value;
  ASSERT_EQ(symbol.side, f.rows.size());
  for (std::uint32_t r = 0; r < symbol.side; ++r) {
    for (std::uint32_t c = 0; c < symbol.side; ++c) {
      EXPECT_EQ(symbol.dark(r, c), f.rows[r][c] == '1') << r << "," << c;
    }
  }
  EXPECT_EQ(symbol.on_dark.clear_center, 3);
}

TEST(OutsideTools, CalendarWeeksMatchPythonsCalendar) {
  const auto f = load();
  ASSERT_EQ(f.months.size(), 4u);
  for (const auto& m : f.months) {
    auto got = read_whole(m.bytes, decode::bubbles_calendar);
    ASSERT_FALSE(fault_of(got)) << m.year << "-" << m.month;
    const auto& month = std::get<RenderBubblesCalendar>(got).months.at(0);
    ASSERT_EQ(month.weeks.size(), m.weeks.size());
    for (std::size_t w = 0; w < m.weeks.size(); ++w) {
      for (int s = 0; s < 7; ++s) {
        const auto& slot = month.weeks[w][s];
        EXPECT_EQ(slot ? static_cast<int>(slot->day) : 0, m.weeks[w][s]) << m.year << "-" << m.month << " w" << w;
        if (slot) {
          EXPECT_EQ(slot->count, slot->day % 3u);
        }
      }
    }
  }
}

}  // namespace
}  // namespace tavrin::desktop::render_wire
