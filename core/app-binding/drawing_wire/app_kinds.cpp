#include "core/app-binding/drawing_wire/app_kinds.h"

#include "core/app-binding/drawing_wire/internal/app_kinds_reader.h"

namespace tavrin::drawing_wire {
namespace {

using cbor::Places;
using cbor::Reader;

using Decoded = Result<std::optional<ToCore::Case>>;

// The window number and one flag, the form of kinds 4, 27 and 29.
template <class Message, bool Message::*flag>
Decoded read_window_flag(Reader& reader, Places& places) {
  Message message;
  TAVRIN_TRY_ASSIGN(message.window, places.read(reader, &Reader::read_unsigned));
  TAVRIN_TRY_ASSIGN(message.*flag, places.read(reader, &Reader::read_bool));
  return ToCore::Case(message);
}

}  // namespace

Result<WindowBlockerSet> read_window_blockers(Reader& reader) {
  TAVRIN_TRY_ASSIGN(const auto cases,
                    cbor::read_case_set(reader, "a reason that defers the apply of a definition in a window",
                                        cbor::cases_below<WindowBlocker>(6)));
  WindowBlockerSet set;
  for (const WindowBlocker blocker : cases) set.bits |= static_cast<std::uint8_t>(1U << static_cast<unsigned>(blocker));
  return set;
}

Result<WindowPixelBounds> read_window_pixel_bounds(Reader& reader) {
  TAVRIN_TRY_ASSIGN(const cbor::Container array, reader.enter_array());
  Places places(array.head_offset, array.count);
  WindowPixelBounds bounds;
  TAVRIN_TRY_ASSIGN(bounds.left, places.read(reader, &Reader::read_i32));
  TAVRIN_TRY_ASSIGN(bounds.top, places.read(reader, &Reader::read_i32));
  TAVRIN_TRY_ASSIGN(bounds.width, places.read(reader, &Reader::read_pixel_extent));
  TAVRIN_TRY_ASSIGN(bounds.height, places.read(reader, &Reader::read_pixel_extent));
  TAVRIN_TRY(places.skip_rest(reader));
  reader.leave();
  return bounds;
}

Decoded decode_app_kinds(std::uint64_t kind, Reader& reader, Places& places) {
  switch (kind) {
    case 4:
      return read_window_flag<WindowVisible, &WindowVisible::visible>(reader, places);
    case 7: {
      WindowBlockers message;
      TAVRIN_TRY_ASSIGN(message.window, places.read(reader, &Reader::read_unsigned));
      TAVRIN_TRY_ASSIGN(message.blockers, places.read(reader, read_window_blockers));
      return ToCore::Case(message);
    }
    case 13: {
      TAVRIN_TRY_ASSIGN(const std::string_view link, places.read(reader, &Reader::read_text));
      return ToCore::Case(LinkReceived{std::string(link)});
    }
    case 25: {
      TAVRIN_TRY_ASSIGN(auto arrangement, places.read(reader, &Reader::read_display_arrangement));
      return ToCore::Case(WindowPlaceAsked{std::move(arrangement)});
    }
    case 26: {
      WindowPlaceSettled message;
      TAVRIN_TRY_ASSIGN(message.arrangement, places.read(reader, &Reader::read_display_arrangement));
      TAVRIN_TRY_ASSIGN(message.bounds, places.read(reader, read_window_pixel_bounds));
      TAVRIN_TRY_ASSIGN(message.maximized, places.read(reader, &Reader::read_bool));
      return ToCore::Case(std::move(message));
    }
    case 27:
      return read_window_flag<WindowKey, &WindowKey::key>(reader, places);
    case 29:
      return read_window_flag<WindowCaptureExclusion, &WindowCaptureExclusion::excluded>(reader, places);
    case 78: {
      AlertAnswered message;
      TAVRIN_TRY_ASSIGN(message.request, places.read(reader, &Reader::read_unsigned));
      TAVRIN_TRY_ASSIGN(message.confirmed, places.read(reader, &Reader::read_bool));
      return ToCore::Case(message);
    }
    case 110:
      return ToCore::Case(CaptureDefinitionFaults{});
    case 111:
      return ToCore::Case(CaptureReadiness{});
    case 126: {
      TAVRIN_TRY_ASSIGN(const std::uint64_t window, places.read(reader, &Reader::read_unsigned));
      return ToCore::Case(AppLockUnlock{window});
    }
    case 127:
      return ToCore::Case(AppLockSignOut{});
    default:
      return std::optional<ToCore::Case>();
  }
}

}  // namespace tavrin::drawing_wire
