#pragma once

// Records that several group decoders read: the target of an instance report
// and a placement frame. Read here once so that every group reads them alike.

#include <cstdint>
#include <vector>

#include "core/base/cbor_reader.h"

namespace tavrin::drawing_wire {

// The screen instance a report, question or picture request is about. The two
// owners number their instances in separate spaces.
struct ReportTarget {
  enum class Owner : std::uint8_t { screen = 0, protected_screen = 1 };
  Owner owner = Owner::screen;
  std::uint64_t instance = 0;

  friend bool operator==(const ReportTarget&, const ReportTarget&) = default;
};

// A rectangle in the desktop's layout units. No check is made on the values:
// the receiving computation decides what a negative or NaN width means.
struct PlacementFrame {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  friend bool operator==(const PlacementFrame&, const PlacementFrame&) = default;
};

// Place form: takes one place of `places`.
[[nodiscard]] Result<ReportTarget> read_report_target(cbor::Reader& reader, cbor::Places& places);

[[nodiscard]] Result<PlacementFrame> read_placement_frame(cbor::Reader& reader);
[[nodiscard]] Result<PlacementFrame> read_placement_frame(cbor::Reader& reader, cbor::Places& places);
[[nodiscard]] Result<std::vector<PlacementFrame>> read_placement_frames(cbor::Reader& reader);

}  // namespace tavrin::drawing_wire
