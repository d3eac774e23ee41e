// Paints, motion, JSON values, QR symbols and bubbles calendars.

#include <cmath>

#include "desktop/RenderWire/render_decoders.h"
#include "desktop/WireBytes/wire_bytes.h"

namespace tavrin::desktop::render_wire {

namespace {
std::uint8_t channel_of(double opacity) {
  if (!(opacity > 0)) return 0;  // NaN and below 0
  if (opacity >= 1) return 255;
  return static_cast<std::uint8_t>(std::nearbyint(opacity * 255.0));  // ties to even
}
}  // namespace

ResolvedColor resolve(const RenderColor& color, Appearance appearance) {
  auto of = [](const RenderRgba& c) { return ResolvedColor{c.r, c.g, c.b, channel_of(c.alpha)}; };
  if (const auto* fixed = std::get_if<ColorFixed>(&color)) return of(fixed->rgba);
  if (const auto* pair = std::get_if<ColorAppearance>(&color)) {
    return of(appearance == Appearance::Light ? pair->light : pair->dark);
  }
  const std::uint8_t a = channel_of(std::get<ColorAdaptive>(color).opacity);
  return appearance == Appearance::Light ? ResolvedColor{0, 0, 0, a} : ResolvedColor{255, 255, 255, a};
}

const JsonValue::Array* JsonValue::array() const {
  const auto* p = std::get_if<std::shared_ptr<const Array>>(&value);
  return p ? p->get() : nullptr;
}

const JsonValue::Object* JsonValue::object() const {
  const auto* p = std::get_if<std::shared_ptr<const Object>>(&value);
  return p ? p->get() : nullptr;
}

bool JsonValue::operator==(const JsonValue& other) const {
  if (value.index() != other.value.index()) return false;
  if (const auto* a = array()) return *a == *other.array();
  if (const auto* o = object()) return *o == *other.object();
  return value == other.value;
}

bool RenderQrSymbol::dark(std::uint32_t row, std::uint32_t column) const {
  const std::uint64_t n = static_cast<std::uint64_t>(row) * side + column;
  return (modules[n / 8] >> (7 - n % 8)) & 1;
}

namespace decode {

using read::positions;

RenderRgba rgba(R& reader) {
  return positions(reader, [](RenderWirePositions& p, R& r) {
    RenderRgba c;
    std::uint8_t* channels[] = {&c.r, &c.g, &c.b};
    for (auto* channel : channels) {
      p.next(r);
      *channel = read::unsigned8(r, "a color channel from 0 to 255");
    }
    p.next(r);
    c.alpha = r.read_float();
    return c;
  });
}

RenderColor color(R& reader) {
  return positions(reader, [](RenderWirePositions& p, R& r) -> RenderColor {
    p.next(r);
    const std::uint64_t which = r.read_unsigned();
    if (which > 2) throw R::malformed(p.start(), "a color");
    p.next(r);
    if (which == 0) return ColorFixed{rgba(r)};
    if (which == 2) return ColorAdaptive{r.read_float()};
    ColorAppearance pair;
    pair.light = rgba(r);
    p.next(r);
    pair.dark = rgba(r);
    return pair;
  });
}

RenderOffset offset(R& reader) {
  return positions(reader, [](RenderWirePositions& p, R& r) {
    RenderOffset o;
    p.next(r);
    o.x = r.read_float();
    p.next(r);
    o.y = r.read_float();
    return o;
  });
}

RenderGradient gradient(R& reader) {
  auto record = RenderWireRecord::read(reader);
  std::optional<RenderOffset> start, end;
  RenderGradient g;
  while (auto key = record.try_read_key(reader)) {
    switch (*key) {
      case 0: start = offset(reader); break;
      case 1: end = offset(reader); break;
      case 2:
        g.stops = read::array<RenderGradientStop>(reader, [](R& r) {
          return positions(r, [](RenderWirePositions& p, R& rr) {
            RenderGradientStop stop;
            p.next(rr);
            stop.color = color(rr);
            p.next(rr);
            stop.location = rr.read_float();
            return stop;
          });
        });
        break;
      default: reader.skip();
    }
  }
  g.start = read::required(start, record.start(), "a gradient with start and end");
  g.end = read::required(end, record.start(), "a gradient with start and end");
  return g;
}

RenderFill fill(R& reader) {
  return positions(reader, [](RenderWirePositions& p, R& r) -> RenderFill {
    p.next(r);
    const std::uint64_t which = r.read_unsigned();
    if (which > 1) throw R::malformed(p.start(), "a fill");
    p.next(r);
    if (which == 0) return FillColor{color(r)};
    return FillGradient{gradient(r)};
  });
}

RenderShadowLayer shadow_layer(R& reader) {
  return positions(reader, [](RenderWirePositions& p, R& r) {
    RenderShadowLayer layer;
    p.next(r);
    layer.color = color(r);
    double* numbers[] = {&layer.radius, &layer.x, &layer.y, &layer.spread};
    for (double* n : numbers) {
      p.next(r);
      *n = r.read_float();
    }
    return layer;
  });
}

std::vector<RenderShadowLayer> shadow_layers(R& reader) {
  return read::array<RenderShadowLayer>(reader, shadow_layer);
}

RenderCornerRadii corner_radii(R& reader) {
  return positions(reader, [](RenderWirePositions& p, R& r) {
    RenderCornerRadii c;
    double* radii[] = {&c.top_leading, &c.bottom_leading, &c.bottom_trailing, &c.top_trailing};
    for (double* n : radii) {
      p.next(r);
      *n = r.read_float();
    }
    return c;
  });
}

// ---- motion

RenderCurveKind curve_kind(R& reader) {
  return positions(reader, [](RenderWirePositions& p, R& r) -> RenderCurveKind {
    p.next(r);
    const std::uint64_t which = r.read_unsigned();
    if (which > 3) throw R::malformed(p.start(), "a curve kind");
    auto number = [&] {
      p.next(r);
      return r.read_float();
    };
    switch (which) {
      case 0: {
        TimingCurve t;
        t.c1x = number();
        t.c1y = number();
        t.c2x = number();
        t.c2y = number();
        t.duration = number();
        return t;
      }
      case 1: {
        EaseCurve e;
        p.next(r);
        e.kind = read::case_of(r, schema::ease_kinds, "an ease kind");
        e.duration = number();
        return e;
      }
      case 2: {
        SpringCurve s;
        s.response = number();
        s.damping = number();
        s.blend_duration = number();
        return s;
      }
      default: {
        InterpolatingSpringCurve s;
        s.mass = number();
        s.stiffness = number();
        s.damping = number();
        s.initial_velocity = number();
        return s;
      }
    }
  });
}

RenderCurve curve(R& reader) {
  auto record = RenderWireRecord::read(reader);
  std::optional<RenderCurveKind> kind;
  RenderCurve c;
  bool repeat = false, autoreverse = false;
  while (auto key = record.try_read_key(reader)) {
    switch (*key) {
      case 0: kind = curve_kind(reader); break;
      case 1: c.delay = reader.read_float(); break;
      case 2: repeat = reader.read_bool(); break;
      case 3: autoreverse = reader.read_bool(); break;
      default: reader.skip();
    }
  }
  if (autoreverse && !repeat) throw R::malformed(record.start(), "an autoreverse on a curve that repeats");
  c.repeat = !repeat ? RenderCurveRepeat::Once
                     : autoreverse ? RenderCurveRepeat::ForeverAutoreversing : RenderCurveRepeat::Forever;
  c.kind = read::required(std::move(kind), record.start(), "a curve with its kind");
  return c;
}

RenderMotionPhase motion_phase(R& reader) {
  return positions(reader, [](RenderWirePositions& p, R& r) -> RenderMotionPhase {
    p.next(r);
    const std::uint64_t which = r.read_unsigned();
    if (which > 1) throw R::malformed(p.start(), "a motion phase");
    p.next(r);
    const double length = r.read_float();
    if (which == 1) return PhaseHold{length};
    PhaseDuration d{length, std::nullopt};
    p.next(r);
    if (!r.try_read_null()) d.curve = curve(r);
    return d;
  });
}

RenderMotionAtom motion_atom(R& reader) {
  auto record = RenderWireRecord::read(reader);
  std::optional<MotionKind> kind;
  RenderMotionAtom atom;
  while (auto key = record.try_read_key(reader)) {
    switch (*key) {
      case 0: kind = read::case_of(reader, schema::motion_kinds, "a motion kind"); break;
      case 1: atom.curves = read::name_entries<RenderCurve>(reader, curve); break;
      case 2: atom.values = read::name_entries<double>(reader, [](R& r) { return r.read_float(); }); break;
      case 3: atom.name = reader.read_text(); break;
      case 4: atom.reduce_motion = read::case_of(reader, schema::reduce_motions, "a reduce motion substitute"); break;
      case 5: atom.phases = read::array<RenderMotionPhase>(reader, motion_phase); break;
      default: reader.skip();
    }
  }
  atom.kind = read::required(kind, record.start(), "a motion atom with its kind");
  return atom;
}

RenderMotion motion(R& reader) {
  auto record = RenderWireRecord::read(reader);
  std::optional<RenderMotionAtom> atom;
  RenderMotion m;
  bool on_change = false, haptic = true, stopped = false, canonical = false;
  while (auto key = record.try_read_key(reader)) {
    switch (*key) {
      case 0: atom = motion_atom(reader); break;
      case 1: m.curve = curve(reader); break;
      case 2: m.duration = reader.read_float(); break;
      case 3: m.delay = reader.read_float(); break;
      case 4: m.animate_on = json(reader); break;
      case 5: m.transition = read::case_of(reader, schema::motion_transitions, "a motion transition"); break;
      case 10: on_change = reader.read_bool(); break;
      case 11: haptic = reader.read_bool(); break;
      case 12: stopped = reader.read_bool(); break;
      case 13: canonical = reader.read_bool(); break;
      default: reader.skip();
    }
  }
  if (on_change && !haptic) {
    throw R::malformed(record.start(), "a motion haptic that is either suppressed or played on change");
  }
  m.haptic = !haptic ? RenderMotionHaptic::Suppressed
                     : on_change ? RenderMotionHaptic::PlaysOnChange : RenderMotionHaptic::Plays;
  if (canonical && !stopped) throw R::malformed(record.start(), "a canonical frame on a stopped motion");
  m.playback = !stopped ? RenderPerpetualPlayback::Running
                        : canonical ? RenderPerpetualPlayback::CanonicalFrame : RenderPerpetualPlayback::Stopped;
  m.atom = read::required(std::move(atom), record.start(), "a motion with its atom");
  return m;
}

RenderPressVisual press_visual(R& reader) {
  auto record = RenderWireRecord::read(reader);
  std::optional<RenderMotionAtom> atom;
  RenderPressVisual v;
  while (auto key = record.try_read_key(reader)) {
    switch (*key) {
      case 0: atom = motion_atom(reader); break;
      case 1: v.tint = color(reader); break;
      case 2: v.strength = reader.read_float(); break;
      default: reader.skip();
    }
  }
  v.atom = read::required(std::move(atom), record.start(), "a press visual with its atom");
  return v;
}

// ---- JSON

JsonValue json(R& reader) {
  const std::int32_t at = reader.position();
  switch (reader.peek_form()) {
    case RenderWireForm::Bytes:  // the render wire's cursor never reports byte strings
    case RenderWireForm::Unsigned:
      reader.read_unsigned();
      throw R::malformed(at, "a JSON value");
    case RenderWireForm::Text: return JsonValue{reader.read_text()};
    case RenderWireForm::Bool: return JsonValue{reader.read_bool()};
    case RenderWireForm::Null: reader.try_read_null(); return JsonValue{JsonValue::Null{}};
    case RenderWireForm::Float: return JsonValue{reader.read_float()};
    case RenderWireForm::Array: {
      const std::uint64_t count = reader.read_head_of(RenderWireForm::Array, "an array");
      reader.enter_value();
      auto items = read::items<JsonValue>(reader, count, json);
      reader.leave_value();
      return JsonValue{std::make_shared<const JsonValue::Array>(std::move(items))};
    }
    case RenderWireForm::Map: {
      // Entered before the head is read, so the depth fault points at the head.
      reader.enter_value();
      auto entries = read::name_entries<JsonValue>(reader, json);
      reader.leave_value();
      return JsonValue{std::make_shared<const JsonValue::Object>(std::move(entries))};
    }
  }
  throw R::malformed(at, "a JSON value");
}

// ---- QR symbols

namespace {
RenderQrPaint qr_paint(R& reader) {
  auto record = RenderWireRecord::read(reader);
  std::optional<std::uint16_t> bed;
  RenderQrPaint paint;
  while (auto key = record.try_read_key(reader)) {
    switch (*key) {
      case 0: bed = read::unsigned16(reader, "a 16-bit count of QR modules"); break;
      case 1: paint.clear_center = read::unsigned16(reader, "a 16-bit count of QR modules"); break;
      default: reader.skip();
    }
  }
  paint.bed = read::required(bed, record.start(), "a QR paint with its bed");
  return paint;
}
}  // namespace

RenderQrSymbol qr_symbol(R& reader) {
  auto record = RenderWireRecord::read(reader);
  std::optional<std::uint16_t> side;
  std::optional<std::vector<std::uint8_t>> modules;
  std::optional<RenderQrPaint> on_light, on_dark;
  std::optional<std::string> name;
  while (auto key = record.try_read_key(reader)) {
    switch (*key) {
      case 0: side = read::unsigned16(reader, "a 16-bit count of QR modules"); break;
      case 1:
        modules = read::array<std::uint8_t>(reader, [](R& r) { return read::unsigned8(r, "a byte of QR modules"); });
        break;
      case 2: on_light = qr_paint(reader); break;
      case 3: on_dark = qr_paint(reader); break;
      case 4: name = reader.read_text(); break;
      default: reader.skip();
    }
  }
  const auto at = record.start();
  RenderQrSymbol q;
  q.side = read::required(side, at, "a QR symbol with its side");
  q.modules = read::required(std::move(modules), at, "a QR symbol with its modules");
  q.on_light = read::required(on_light, at, "a QR symbol with its paint on light");
  q.on_dark = read::required(on_dark, at, "a QR symbol with its paint on dark");
  q.name = read::required(std::move(name), at, "a QR symbol with its name");
  const std::uint64_t needed = (static_cast<std::uint64_t>(q.side) * q.side + 7) / 8;
  if (q.modules.size() != needed) throw R::malformed(at, "a QR symbol whose modules fill its side");
  return q;
}

// ---- calendars

namespace {
std::optional<RenderCalendarDay> slot(R& reader) {
  if (reader.try_read_null()) return std::nullopt;
  return positions(reader, [](RenderWirePositions& p, R& r) {
    RenderCalendarDay day;
    p.next(r);
    day.key = r.read_text();
    p.next(r);
    day.day = read::unsigned32(r, "a day of the month");
    p.next(r);
    day.count = r.read_unsigned();
    return day;
  });
}

RenderCalendarWeek week(R& reader) {
  const std::int32_t at = reader.position();
  auto slots = read::array<std::optional<RenderCalendarDay>>(reader, slot);
  if (slots.size() != 7) throw R::malformed(at, "a week of seven slots");
  RenderCalendarWeek w;
  for (std::size_t i = 0; i < 7; ++i) w[i] = std::move(slots[i]);
  return w;
}

RenderCalendarMonth month(R& reader) {
  return positions(reader, [](RenderWirePositions& p, R& r) {
    RenderCalendarMonth m;
    p.next(r);
    m.key = r.read_text();
    p.next(r);
    m.title = r.read_text();
    p.next(r);
    m.weeks = read::array<RenderCalendarWeek>(r, week);
    return m;
  });
}
}  // namespace

RenderBubblesCalendar bubbles_calendar(R& reader) {
  auto record = RenderWireRecord::read(reader);
  std::optional<std::vector<RenderCalendarMonth>> months;
  std::optional<std::array<std::string, 7>> weekdays;
  std::optional<std::uint32_t> aligned;
  std::optional<RenderColor> colors[5];
  RenderBubblesCalendar c;
  while (auto key = record.try_read_key(reader)) {
    switch (*key) {
      case 0: months = read::array<RenderCalendarMonth>(reader, month); break;
      case 1: {
        const std::int32_t at = reader.position();
        auto titles = read::array<std::string>(reader, [](R& r) { return r.read_text(); });
        if (titles.size() != 7) throw R::malformed(at, "seven weekday titles");
        weekdays.emplace();
        for (std::size_t i = 0; i < 7; ++i) (*weekdays)[i] = std::move(titles[i]);
        break;
      }
      case 2: aligned = read::unsigned32(reader, "a month index"); break;
      case 3: c.marked_day_key = reader.read_text(); break;
      case 4: c.selected_day_key = reader.read_text(); break;
      case 5: case 6: case 7: case 8: case 9: colors[*key - 5] = color(reader); break;
      case 10: c.press_visual = press_visual(reader); break;
      default: reader.skip();
    }
  }
  const auto at = record.start();
  const char* sentence = "a calendar with its months, weekdays, aligned month and five colours";
  c.months = read::required(std::move(months), at, sentence);
  c.aligned_month = read::required(aligned, at, sentence);
  if (c.aligned_month >= c.months.size()) throw R::malformed(at, "a calendar whose aligned month is one of its months");
  c.weekdays = read::required(std::move(weekdays), at, sentence);
  c.ink = read::required(std::move(colors[0]), at, sentence);
  c.second_ink = read::required(std::move(colors[1]), at, sentence);
  c.selected_ink = read::required(std::move(colors[2]), at, sentence);
  c.selected_fill = read::required(std::move(colors[3]), at, sentence);
  c.rule = read::required(std::move(colors[4]), at, sentence);
  return c;
}

}  // namespace decode
}  // namespace tavrin::desktop::render_wire
