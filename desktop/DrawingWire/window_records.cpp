#include "desktop/DrawingWire/window_records.h"

namespace tavrin::desktop::drawing_wire::decode {
namespace {

using R = DrawingWireReader;

constexpr const char* kPixels = "a whole number of pixels that a signed integer of 32 bits holds";

using read::case_number;

std::int32_t extent(R& reader) {
  const std::int32_t at = reader.position();
  const std::int32_t v = read::signed32(reader, kPixels);
  if (v <= 0) throw R::malformed(at, "an extent of at least one pixel");
  return v;
}

std::optional<PlacementFrame> optional_frame(R& reader) {
  if (reader.try_read_null()) return std::nullopt;
  return placement_frame(reader);
}

}  // namespace

WindowReport window_report(R& reader) {
  return read::places(reader, [](DrawingWirePlaces& p, R& r) -> WindowReport {
    p.next(r);
    if (case_number(r, 1, "a case of the window report") == 0) return WindowReceived{};
    p.next(r);
    WindowReportError error = read::places(r, [](DrawingWirePlaces& q, R& rr) -> WindowReportError {
      q.next(rr);
      if (case_number(rr, 1, "a case of the window report's error") == 1) return WindowAlreadyOpen{};
      WindowNotALength e;
      q.next(rr);
      e.measure = static_cast<WindowMeasure>(case_number(rr, 4, "a measure of a window"));
      q.next(rr);
      e.reason = rr.read_text();
      return e;
    });
    return WindowRefused{std::move(error)};
  });
}

std::optional<DefaultAction> optional_default_action(R& reader) {
  if (reader.try_read_null()) return std::nullopt;
  return read::places(reader, [](DrawingWirePlaces& p, R& r) {
    DefaultAction a;
    a.instance = ScreenInstanceNumber{p.read_unsigned(r)};
    a.node = RenderNodeNumber{p.read_unsigned(r)};
    return a;
  });
}

WindowPixelBounds window_bounds(R& reader) {
  return read::places(reader, [](DrawingWirePlaces& p, R& r) {
    WindowPixelBounds b;
    p.next(r);
    b.left = read::signed32(r, kPixels);
    p.next(r);
    b.top = read::signed32(r, kPixels);
    p.next(r);
    b.width = extent(r);
    p.next(r);
    b.height = extent(r);
    return b;
  });
}

std::optional<WindowPlace> optional_window_place(R& reader) {
  if (reader.try_read_null()) return std::nullopt;
  return read::places(reader, [](DrawingWirePlaces& p, R& r) {
    WindowPlace place;
    p.next(r);
    place.bounds = window_bounds(r);
    p.next(r);
    place.maximized = r.read_bool();
    return place;
  });
}

PlacementFrame placement_frame(R& reader) {
  return read::places(reader, [](DrawingWirePlaces& p, R& r) {
    PlacementFrame f;
    double* parts[] = {&f.x, &f.y, &f.width, &f.height};
    for (double* d : parts) {
      p.next(r);
      *d = r.read_float();
    }
    return f;
  });
}

ColumnPlaces column_parts(R& reader) {
  return read::places(reader, [](DrawingWirePlaces& p, R& r) {
    ColumnPlaces c;
    p.next(r);
    c.header = optional_frame(r);
    p.next(r);
    c.content = placement_frame(r);
    p.next(r);
    c.footer = optional_frame(r);
    return c;
  });
}

ModalPlaces modal_places(R& reader) {
  return read::places(reader, [](DrawingWirePlaces& p, R& r) {
    ModalPlaces m;
    p.next(r);
    m.content_height = r.read_float();
    p.next(r);
    m.head = optional_frame(r);
    p.next(r);
    m.body = placement_frame(r);
    p.next(r);
    m.foot = optional_frame(r);
    return m;
  });
}

double fitting_height(R& reader) { return reader.read_float(); }

}  // namespace tavrin::desktop::drawing_wire::decode
