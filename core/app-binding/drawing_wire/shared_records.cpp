#include "core/app-binding/drawing_wire/shared_records.h"

#include <string_view>

namespace tavrin::drawing_wire {

using cbor::Reader;

Result<ReportTarget> read_report_target(Reader& reader, cbor::Places& places) {
  TAVRIN_TRY(places.take());
  return cbor::read_union(
      reader, "a case of the report's target", cbor::UnknownCaseAt::case_number,
      [&](std::uint64_t number, cbor::Places& fields) -> Result<std::optional<ReportTarget>> {
        if (number > 1) return std::optional<ReportTarget>();
        TAVRIN_TRY_ASSIGN(const std::uint64_t instance, fields.read(reader, &Reader::read_unsigned));
        return std::optional<ReportTarget>(
            ReportTarget{static_cast<ReportTarget::Owner>(number), instance});
      });
}

Result<PlacementFrame> read_placement_frame(Reader& reader) {
  TAVRIN_TRY_ASSIGN(const cbor::Container array, reader.enter_array());
  cbor::Places places(array.head_offset, array.count);
  PlacementFrame frame;
  TAVRIN_TRY_ASSIGN(frame.x, places.read(reader, &Reader::read_f64));
  TAVRIN_TRY_ASSIGN(frame.y, places.read(reader, &Reader::read_f64));
  TAVRIN_TRY_ASSIGN(frame.width, places.read(reader, &Reader::read_f64));
  TAVRIN_TRY_ASSIGN(frame.height, places.read(reader, &Reader::read_f64));
  TAVRIN_TRY(places.skip_rest(reader));
  reader.leave();
  return frame;
}

Result<PlacementFrame> read_placement_frame(Reader& reader, cbor::Places& places) {
  TAVRIN_TRY(places.take());
  return read_placement_frame(reader);
}

Result<std::vector<PlacementFrame>> read_placement_frames(Reader& reader) {
  return cbor::read_list(reader, [](Reader& r) { return read_placement_frame(r); });
}

}  // namespace tavrin::drawing_wire
