#include "core/app-binding/drawing_wire/protected_messages.h"

#include <utility>

namespace tavrin::drawing_wire {
namespace {

using cbor::KeyRead;
using cbor::Places;
using cbor::Reader;
using Read = Result<std::optional<ProtectedMessage>>;

Result<ProtectedWindowFacts> read_facts(Reader& reader) {
  ProtectedWindowFacts facts;
  TAVRIN_TRY_ASSIGN(const cbor::RecordKeys keys, cbor::read_record(reader, [&](std::uint64_t key) -> Result<KeyRead> {
    if (key > 1) return KeyRead::unknown;
    const std::string_view fault =
        key == 0 ? "an appearance of a protected window" : "a visibility of a protected window";
    TAVRIN_TRY_ASSIGN(const std::uint8_t value, cbor::read_enum(reader, fault, cbor::cases_below<std::uint8_t>(2)));
    *(key == 0 ? &facts.dark : &facts.hidden) = value == 1;
    return KeyRead::read;
  }));
  TAVRIN_TRY(keys.require(0, "the facts of a protected window with its appearance"));
  TAVRIN_TRY(keys.require(1, "the facts of a protected window with its visibility"));
  return facts;
}

// [0] presented or [1, error]; `to_error` maps the wire's error code.
template <class ToError>
Result<std::optional<std::uint8_t>> read_outcome(Reader& reader, std::string_view fault, std::string_view error_fault,
                                                 ToError&& to_error) {
  using Outcome = std::optional<std::uint8_t>;
  return cbor::read_union(reader, fault, cbor::UnknownCaseAt::case_number,
                          [&](std::uint64_t number, Places& fields) -> Result<std::optional<Outcome>> {
                            if (number == 0) return std::optional<Outcome>(Outcome());
                            if (number != 1) return std::optional<Outcome>();
                            TAVRIN_TRY(fields.take());
                            TAVRIN_TRY_ASSIGN(const std::uint8_t error, cbor::read_enum(reader, error_fault, to_error));
                            return std::optional<Outcome>(Outcome(error));
                          });
}

// The window error's codes 0, 1, 3 and 4 are the errors 0 to 3.
std::optional<std::uint8_t> window_error(std::uint64_t code) {
  switch (code) {
    case 0: return 0;
    case 1: return 1;
    case 3: return 2;
    case 4: return 3;
    default: return std::nullopt;
  }
}

Result<std::optional<PlacementFrame>> read_optional_frame(Reader& reader) {
  return cbor::optional(reader, [](Reader& r) { return read_placement_frame(r); });
}

Result<ProtectedPanelRow> read_panel_row(Reader& reader) {
  TAVRIN_TRY_ASSIGN(const cbor::Container array, reader.enter_array());
  Places places(array.head_offset, array.count);
  ProtectedPanelRow row;
  TAVRIN_TRY_ASSIGN(row.window, places.read(reader, &Reader::read_unsigned));
  TAVRIN_TRY_ASSIGN(row.place, read_placement_frame(reader, places));
  TAVRIN_TRY_ASSIGN(row.second, read_placement_frame(reader, places));
  TAVRIN_TRY_ASSIGN(row.cannot_show, places.read(reader, &Reader::read_bool));
  TAVRIN_TRY_ASSIGN(row.anchors, places.read_optional(reader, [](Reader& r) {
    return cbor::read_list(r, read_optional_frame);
  }));
  TAVRIN_TRY_ASSIGN(row.extra, places.read(reader, read_optional_frame));
  TAVRIN_TRY(places.skip_rest(reader));
  reader.leave();
  return row;
}

Result<ProtectedPanelReading> read_panel_reading(Reader& reader) {
  TAVRIN_TRY_ASSIGN(const cbor::Container array, reader.enter_array());
  Places places(array.head_offset, array.count);
  ProtectedPanelReading reading;
  TAVRIN_TRY_ASSIGN(reading.row, places.read_optional(reader, read_panel_row));
  TAVRIN_TRY_ASSIGN(reading.place_case, places.read_optional(reader, [](Reader& r) {
    return cbor::read_enum(r, "a case of a panel's row", cbor::cases_below<std::uint8_t>(2));
  }));
  TAVRIN_TRY_ASSIGN(reading.first, places.read(reader, &Reader::read_bool));
  TAVRIN_TRY_ASSIGN(reading.second, places.read(reader, &Reader::read_bool));
  TAVRIN_TRY_ASSIGN(reading.third, places.read(reader, &Reader::read_bool));
  TAVRIN_TRY(places.skip_rest(reader));
  reader.leave();
  return reading;
}

Result<ProtectedPanelEvent> read_panel_event(Reader& reader) {
  using Event = ProtectedPanelEvent;
  return cbor::read_union(
      reader, "a case of a panel's event", cbor::UnknownCaseAt::case_number,
      [&](std::uint64_t number, Places& fields) -> Result<std::optional<Event>> {
        if (number > 1) return std::optional<Event>();
        Event event{static_cast<Event::Case>(number), 0};
        TAVRIN_TRY(fields.take());
        const std::string_view fault =
            number == 0 ? "a case of an outside press's end" : "a case of a panel field's keys";
        TAVRIN_TRY_ASSIGN(event.value, cbor::read_enum(reader, fault, cbor::cases_below<std::uint8_t>(2)));
        return std::optional<Event>(event);
      });
}

bool is_protected_kind(std::uint64_t kind) {
  return kind == 72 || (kind >= 80 && kind <= 84) || (kind >= 219 && kind <= 226);
}

}  // namespace

Read read_protected_message(std::uint64_t kind, Reader& reader, Places& places) {
  if (!is_protected_kind(kind)) return std::optional<ProtectedMessage>();
  if (kind == 224 || kind == 226) return std::optional<ProtectedMessage>(ProtectedPanelBare{static_cast<std::uint8_t>(kind)});
  if (kind == 223) {
    ProtectedPanelPlacePressed pressed;
    TAVRIN_TRY_ASSIGN(const std::string_view place, places.read(reader, &Reader::read_text));
    pressed.place = std::string(place);
    TAVRIN_TRY_ASSIGN(pressed.window, places.read(reader, &Reader::read_unsigned));
    return std::optional<ProtectedMessage>(std::move(pressed));
  }
  ProtectedToCore out;
  TAVRIN_TRY_ASSIGN(out.surface, places.read(reader, &Reader::read_unsigned));
  switch (kind) {
    case 72: {
      TAVRIN_TRY_ASSIGN(const auto error, places.read(reader, [](Reader& r) {
        return read_outcome(r, "a case of the protected window's outcome", "an error of a protected window",
                            window_error);
      }));
      out.message = ProtectedWindowPresented{error};
      break;
    }
    case 80:
    case 219: {
      ProtectedAttach attach;
      attach.panel = kind == 219;
      TAVRIN_TRY_ASSIGN(attach.window, places.read(reader, &Reader::read_unsigned));
      TAVRIN_TRY_ASSIGN(attach.os_window, places.read(reader, &Reader::read_unsigned));
      TAVRIN_TRY_ASSIGN(attach.width, places.read(reader, &Reader::read_f64));
      TAVRIN_TRY_ASSIGN(attach.height, places.read(reader, &Reader::read_f64));
      TAVRIN_TRY_ASSIGN(attach.facts, places.read(reader, read_facts));
      out.message = attach;
      break;
    }
    case 81: {
      TAVRIN_TRY_ASSIGN(const ProtectedWindowFacts facts, places.read(reader, read_facts));
      out.message = ProtectedEnvironment{facts};
      break;
    }
    case 82:
    case 84:
      out.message = ProtectedSurfaceSignal{kind == 84};
      break;
    case 83: {
      ProtectedCopy copy;
      TAVRIN_TRY_ASSIGN(copy.node, places.read(reader, &Reader::read_unsigned));
      TAVRIN_TRY_ASSIGN(const std::string_view text, places.read(reader, &Reader::read_text));
      copy.text = std::string(text);
      out.message = std::move(copy);
      break;
    }
    case 220: {
      TAVRIN_TRY_ASSIGN(const auto error, places.read(reader, [](Reader& r) {
        return read_outcome(r, "a case of a panel present's outcome", "an error of a panel's present",
                            cbor::cases_below<std::uint8_t>(2));
      }));
      out.message = ProtectedPanelPresented{error};
      break;
    }
    case 221: {
      TAVRIN_TRY_ASSIGN(ProtectedPanelReading reading, places.read(reader, read_panel_reading));
      out.message = std::move(reading);
      break;
    }
    case 222: {
      TAVRIN_TRY_ASSIGN(const ProtectedPanelEvent event, places.read(reader, read_panel_event));
      out.message = event;
      break;
    }
    default: {  // 225
      TAVRIN_TRY(places.take());
      TAVRIN_TRY_ASSIGN(const std::uint8_t by, cbor::read_enum(reader, "a case of what a panel's field asks the keys by",
                                                               cbor::cases_below<std::uint8_t>(2)));
      out.message = ProtectedPanelFieldKeys{by};
      break;
    }
  }
  return std::optional<ProtectedMessage>(std::move(out));
}

}  // namespace tavrin::drawing_wire
