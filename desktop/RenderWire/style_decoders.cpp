// Styles, transition plays and fixed looks.

#include "desktop/RenderWire/render_decoders.h"

namespace tavrin::desktop::render_wire {

RenderStyleMemberSet RenderStyle::carried() const {
  using M = RenderStyleMember;
  RenderStyleMemberSet set = 0;
  auto mark = [&](bool present, M member) {
    if (present) set |= only(member);
  };
  mark(padding_top.has_value(), M::PaddingTop);
  mark(padding_bottom.has_value(), M::PaddingBottom);
  mark(padding_leading.has_value(), M::PaddingLeading);
  mark(padding_trailing.has_value(), M::PaddingTrailing);
  mark(width.has_value(), M::Width);
  mark(min_width.has_value(), M::MinWidth);
  mark(height.has_value(), M::Height);
  mark(max_width.has_value(), M::MaxWidth);
  mark(max_height.has_value(), M::MaxHeight);
  mark(frame_align.has_value(), M::FrameAlign);
  mark(fixed_size.has_value(), M::FixedSize);
  mark(aspect_ratio.has_value(), M::AspectRatio);
  mark(background.has_value(), M::Background);
  mark(background_gradient.has_value(), M::BackgroundGradient);
  mark(material_tint.has_value(), M::MaterialTint);
  mark(material.has_value(), M::Material);
  mark(backdrop_blur.has_value(), M::BackdropBlur);
  mark(glass.has_value(), M::Glass);
  mark(corner_radius.has_value(), M::CornerRadius);
  mark(corner_radii.has_value(), M::CornerRadii);
  mark(shape_kind.has_value(), M::ShapeKind);
  mark(stroke_color.has_value(), M::StrokeColor);
  mark(stroke_width.has_value(), M::StrokeWidth);
  mark(stroke_align.has_value(), M::StrokeAlign);
  mark(!shadow.empty(), M::Shadow);
  mark(!inner_shadow.empty(), M::InnerShadow);
  mark(hit_shape_kind.has_value(), M::HitShapeKind);
  mark(hit_inset.has_value(), M::HitInset);
  mark(press_motion.has_value(), M::PressMotion);
  mark(press_tint.has_value(), M::PressTint);
  mark(opacity.has_value(), M::Opacity);
  mark(scale.has_value(), M::Scale);
  mark(rotation_deg.has_value(), M::RotationDeg);
  mark(blur.has_value(), M::Blur);
  mark(translate_x.has_value(), M::TranslateX);
  mark(translate_y.has_value(), M::TranslateY);
  mark(edge_to_edge != 0, M::EdgeToEdge);
  mark(color.has_value(), M::Color);
  mark(font_size.has_value(), M::FontSize);
  mark(font_variable_weight.has_value(), M::FontVariableWeight);
  mark(tracking.has_value(), M::Tracking);
  mark(line_height.has_value(), M::LineHeight);
  mark(text_align.has_value(), M::TextAlign);
  mark(frame_anchor.has_value(), M::FrameAnchor);
  mark(text_scale.has_value(), M::TextScale);
  mark((flags & HitDisabledFlag) != 0, M::HitDisabled);
  return set;
}

const std::shared_ptr<const RenderStyle>& empty_style() {
  static const auto* style = new std::shared_ptr<const RenderStyle>(std::make_shared<RenderStyle>());
  return *style;
}

namespace decode {
namespace {

using read::positions;

RenderEdges edges(R& reader) {
  const std::uint64_t count = reader.read_head_of(RenderWireForm::Array, "an array");
  RenderEdges set = 0;
  std::optional<std::uint64_t> last;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::int32_t at = reader.position();
    const std::uint64_t n = reader.read_unsigned();
    if (last && n <= *last) throw R::malformed(at, "edges in ascending order");
    if (!schema::edges(n)) throw R::malformed(at, "an edge");
    last = n;
    set |= static_cast<RenderEdges>(1u << n);
  }
  return set;
}

RenderGlass glass(R& reader) {
  auto record = RenderWireRecord::read(reader);
  std::optional<RenderGlassMaterial> material;
  RenderGlass g;
  while (auto key = record.try_read_key(reader)) {
    switch (*key) {
      case 0: g.tint = color(reader); break;
      case 1:
        g.border = positions(reader, [](RenderWirePositions& p, R& r) {
          RenderGlassBorder b;
          p.next(r);
          b.color = color(r);
          p.next(r);
          b.width = r.read_float();
          return b;
        });
        break;
      case 2: g.shadows = shadow_layers(reader); break;
      case 3:
        material = positions(reader, [](RenderWirePositions& p, R& r) {
          RenderGlassMaterial m;
          p.next(r);
          m.kind = read::case_of(r, schema::glass_material_kinds, "a glass material kind");
          p.next(r);
          if (!r.try_read_null()) m.value = r.read_float();
          return m;
        });
        break;
      case 4: {
        auto native = RenderWireRecord::read(reader);
        std::optional<TokenValuesGlassNativeStyle> style;
        RenderGlassNative n;
        while (auto k = native.try_read_key(reader)) {
          switch (*k) {
            case 0: style = read::case_of(reader, schema::glass_native_styles, "a native glass style"); break;
            case 1: if (reader.read_bool()) n.flags |= 1; break;
            case 2: if (reader.read_bool()) n.flags |= 2; break;
            case 3: n.reaction = read::case_of(reader, schema::glass_reactions, "a glass reaction"); break;
            default: reader.skip();
          }
        }
        n.style = read::required(style, native.start(), "a native glass recipe with its style");
        g.native = n;
        break;
      }
      case 5:
        g.drop_fill = positions(reader, [](RenderWirePositions& p, R& r) {
          RenderGlassDropFill d;
          p.next(r);
          d.color = color(r);
          p.next(r);
          d.first = r.read_float();
          p.next(r);
          d.second = r.read_float();
          return d;
        });
        break;
      default: reader.skip();
    }
  }
  g.material = read::required(material, record.start(), "a glass with its material");
  return g;
}

RenderPressMotion press_motion(R& reader) {
  auto record = RenderWireRecord::read(reader);
  std::optional<bool> active;
  std::optional<RenderPressVisual> visual;
  while (auto key = record.try_read_key(reader)) {
    switch (*key) {
      case 1: active = reader.read_bool(); break;
      case 2: visual = press_visual(reader); break;
      default: reader.skip();
    }
  }
  const char* sentence = "a press motion with visual and active";
  RenderPressMotion m;
  m.active = read::required(active, record.start(), sentence);
  m.visual = read::required(std::move(visual), record.start(), sentence);
  return m;
}

}  // namespace

RenderStyle style(R& reader) {
  auto record = RenderWireRecord::read(reader);
  RenderStyle s;
  std::optional<double> width_points, width_fraction, width_minimum, max_points, max_fraction, max_height_points;
  bool max_fill = false, max_height_fill = false;
  auto f = [&]() { return reader.read_float(); };
  while (auto key = record.try_read_key(reader)) {
    switch (*key) {
      case 0: s.padding_top = f(); break;
      case 1: s.padding_bottom = f(); break;
      case 2: s.padding_leading = f(); break;
      case 3: s.padding_trailing = f(); break;
      case 4: width_points = f(); break;
      case 5: s.height = f(); break;
      case 6: max_points = f(); break;
      case 7: max_fill = reader.read_bool(); break;
      case 8: max_height_points = f(); break;
      case 9: max_height_fill = reader.read_bool(); break;
      case 10: s.frame_align = read::case_of(reader, schema::alignments, "an alignment"); break;
      case 11: s.fixed_size = reader.read_text(); break;
      case 12: s.background = color(reader); break;
      case 13: s.corner_radius = f(); break;
      case 14: s.shape_kind = reader.read_text(); break;
      case 15: s.opacity = f(); break;
      case 16: s.color = color(reader); break;
      case 17: s.font_size = f(); break;
      case 18: s.font_weight = read::case_of(reader, schema::font_weights, "a font weight"); break;
      case 19: s.tracking = f(); break;
      case 20: s.line_height = f(); break;
      case 21: s.text_align = reader.read_text(); break;
      case 22: if (reader.read_bool()) s.flags |= HitDisabledFlag; break;
      case 23: if (reader.read_bool()) s.flags |= Clip; break;
      case 24: width_fraction = f(); break;
      case 25: width_minimum = f(); break;
      case 26: s.min_width = f(); break;
      case 27: max_fraction = f(); break;
      case 28: s.aspect_ratio = f(); break;
      case 29: s.background_gradient = gradient(reader); break;
      case 30: s.material_tint = color(reader); break;
      case 31: s.material = reader.read_text(); break;
      case 32: s.backdrop_blur = f(); break;
      case 35: s.corner_radii = corner_radii(reader); break;
      case 36: s.stroke_color = color(reader); break;
      case 37: s.stroke_width = f(); break;
      case 38: s.stroke_align = read::case_of(reader, schema::stroke_aligns, "a stroke alignment"); break;
      case 39: s.shadow = shadow_layers(reader); break;
      case 40: s.inner_shadow = shadow_layers(reader); break;
      case 41: if (reader.read_bool()) s.flags |= ShadowComposite; break;
      case 42: s.hit_shape_kind = reader.read_text(); break;
      case 43: s.hit_inset = f(); break;
      case 44: s.press_motion = press_motion(reader); break;
      case 47: s.scale = f(); break;
      case 48: s.rotation_deg = f(); break;
      case 49: s.blur = f(); break;
      case 50: s.translate_x = f(); break;
      case 51: s.translate_y = f(); break;
      case 52: s.edge_to_edge = edges(reader); break;
      case 53: s.font_variable_weight = f(); break;
      case 54: if (reader.read_bool()) s.flags |= MonospacedDigits; break;
      case 55: s.frame_anchor = reader.read_text(); break;
      case 57: s.text_scale = f(); break;
      case 58: s.glass = glass(reader); break;
      case 59: s.press_tint = color(reader); break;
      default: reader.skip();
    }
  }
  const auto at = record.start();
  if (width_points && (width_fraction || width_minimum)) throw R::malformed(at, "a style width of one form");
  if (width_minimum && !width_fraction) throw R::malformed(at, "a style width of one form");
  if (width_points) s.width = WidthPoints{*width_points};
  if (width_fraction) s.width = WidthFraction{*width_fraction, width_minimum.value_or(0)};
  if ((max_points ? 1 : 0) + (max_fill ? 1 : 0) + (max_fraction ? 1 : 0) > 1) {
    throw R::malformed(at, "a style max_width of one form");
  }
  if (max_points) s.max_width = MaxWidthPoints{*max_points};
  if (max_fill) s.max_width = MaxWidthFill{};
  if (max_fraction) s.max_width = MaxWidthFraction{*max_fraction};
  if (max_height_points && max_height_fill) throw R::malformed(at, "a style max_height of one form");
  if (max_height_points) s.max_height = MaxHeightPoints{*max_height_points};
  if (max_height_fill) s.max_height = MaxHeightFill{};
  return s;
}

RenderTransitionShape transition_shape(R& reader) {
  auto record = RenderWireRecord::read(reader);
  std::optional<double> scale, blur, off;
  std::optional<RenderAlignment> anchor;
  RenderTransitionShape shape;
  while (auto key = record.try_read_key(reader)) {
    switch (*key) {
      case 0: scale = reader.read_float(); break;
      case 1: anchor = read::case_of(reader, schema::alignments, "an alignment"); break;
      case 2: blur = reader.read_float(); break;
      case 3: off = reader.read_float(); break;
      case 4: shape.edge = read::case_of(reader, schema::edges, "an edge"); break;
      case 5: shape.fades = reader.read_bool(); break;
      case 6: shape.edge_distance = reader.read_float(); break;
      default: reader.skip();
    }
  }
  const char* sentence = "a transition shape with scale, anchor, blur and offset";
  shape.scale = read::required(scale, record.start(), sentence);
  shape.anchor = read::required(anchor, record.start(), sentence);
  shape.blur = read::required(blur, record.start(), sentence);
  shape.offset = read::required(off, record.start(), sentence);
  return shape;
}

RenderTransitionPlay transition_play(R& reader) {
  auto record = RenderWireRecord::read(reader);
  std::optional<RenderTransitionShape> shape;
  std::optional<RenderCurve> c;
  while (auto key = record.try_read_key(reader)) {
    switch (*key) {
      case 0: shape = transition_shape(reader); break;
      case 1: c = curve(reader); break;
      default: reader.skip();
    }
  }
  const char* sentence = "a transition play with shape and curve";
  RenderTransitionPlay play;
  play.shape = read::required(shape, record.start(), sentence);
  play.curve = read::required(std::move(c), record.start(), sentence);
  return play;
}

RenderStackPlay stack_play(R& reader) {
  return positions(reader, [](RenderWirePositions& p, R& r) {
    RenderStackPlay play;
    p.next(r);
    play.first = transition_play(r);
    p.next(r);
    play.second = transition_play(r);
    return play;
  });
}

// ---- fixed looks

RenderCycle cycle(R& reader) {
  return positions(reader, [](RenderWirePositions& p, R& r) {
    RenderCycle c;
    p.next(r);
    c.period = r.read_float();
    p.next(r);
    c.playback = read::case_of(r, schema::perpetual_playbacks, "a playback state");
    return c;
  });
}

namespace {

RenderSkeleton skeleton(R& reader) {
  auto record = RenderWireRecord::read(reader);
  std::optional<RenderColor> fill_color;
  std::optional<double> corner;
  std::optional<RenderSkeletonBand> band;
  while (auto key = record.try_read_key(reader)) {
    switch (*key) {
      case 0: fill_color = color(reader); break;
      case 1: corner = reader.read_float(); break;
      case 2:
        band = positions(reader, [](RenderWirePositions& p, R& r) {
          RenderSkeletonBand b;
          p.next(r);
          b.color = color(r);
          p.next(r);
          b.width = r.read_float();
          p.next(r);
          b.cycle = cycle(r);
          return b;
        });
        break;
      default: reader.skip();
    }
  }
  const char* sentence = "a skeleton with fill, corner radius and band";
  RenderSkeleton s;
  s.fill = read::required(std::move(fill_color), record.start(), sentence);
  s.corner_radius = read::required(corner, record.start(), sentence);
  s.band = read::required(std::move(band), record.start(), sentence);
  return s;
}

RenderHostControlPress host_control_press(R& reader) {
  auto record = RenderWireRecord::read(reader);
  std::optional<RenderPressVisual> visual;
  RenderHostControlPress press;
  while (auto key = record.try_read_key(reader)) {
    switch (*key) {
      case 0: visual = press_visual(reader); break;
      case 1: press.colour = color(reader); break;
      default: reader.skip();
    }
  }
  press.visual = read::required(std::move(visual), record.start(), "a host control's press with its visual");
  return press;
}

// A positional look of `curves` curves followed by `numbers` floats.
RenderChatCurvesAndNumbers curves_and_numbers(R& reader, int curves, int numbers) {
  return positions(reader, [&](RenderWirePositions& p, R& r) {
    RenderChatCurvesAndNumbers look;
    for (int i = 0; i < curves; ++i) {
      p.next(r);
      look.curves.push_back(curve(r));
    }
    for (int i = 0; i < numbers; ++i) {
      p.next(r);
      look.numbers.push_back(r.read_float());
    }
    return look;
  });
}

// Reads a map whose keys 0..n-1 (after `first`) are all required floats.
template <std::size_t N>
std::array<double, N> required_floats(R& reader, std::uint64_t first, const char* sentence,
                                      std::optional<RenderCurve>* curve_at_zero = nullptr) {
  auto record = RenderWireRecord::read(reader);
  std::array<std::optional<double>, N> got;
  while (auto key = record.try_read_key(reader)) {
    if (curve_at_zero && *key == 0) {
      *curve_at_zero = curve(reader);
    } else if (*key >= first && *key < first + N) {
      got[*key - first] = reader.read_float();
    } else {
      reader.skip();
    }
  }
  if (curve_at_zero && !*curve_at_zero) throw R::malformed(record.start(), sentence);
  std::array<double, N> out{};
  for (std::size_t i = 0; i < N; ++i) out[i] = read::required(got[i], record.start(), sentence);
  return out;
}

RenderTypingBounce typing_bounce(R& reader) {
  auto record = RenderWireRecord::read(reader);
  std::optional<RenderCycle> c;
  std::optional<double> step, amplitude;
  while (auto key = record.try_read_key(reader)) {
    switch (*key) {
      case 0: c = cycle(reader); break;
      case 1: step = reader.read_float(); break;
      case 2: amplitude = reader.read_float(); break;
      default: reader.skip();
    }
  }
  const char* sentence = "a typing bounce with cycle, phase step and amplitude";
  return {read::required(c, record.start(), sentence), read::required(step, record.start(), sentence),
          read::required(amplitude, record.start(), sentence)};
}

RenderChatDictationArc dictation_arc(R& reader) {
  auto record = RenderWireRecord::read(reader);
  std::optional<double> diameter, trim, line_width, start_angle;
  std::optional<RenderCycle> c;
  std::optional<RenderLineEnd> end;
  while (auto key = record.try_read_key(reader)) {
    switch (*key) {
      case 2: diameter = reader.read_float(); break;
      case 3: trim = reader.read_float(); break;
      case 4: line_width = reader.read_float(); break;
      case 5: c = cycle(reader); break;
      case 6: end = read::case_of(reader, schema::line_ends, "a line end"); break;
      case 7: start_angle = reader.read_float(); break;
      default: reader.skip();
    }
  }
  const char* sentence = "a dictation arc with its cycle, three lengths, line end and start angle";
  const auto at = record.start();
  RenderChatDictationArc arc;
  arc.diameter = read::required(diameter, at, sentence);
  arc.trim = read::required(trim, at, sentence);
  arc.line_width = read::required(line_width, at, sentence);
  arc.cycle = read::required(c, at, sentence);
  arc.line_end = read::required(end, at, sentence);
  arc.start_angle = read::required(start_angle, at, sentence);
  return arc;
}

RenderChatFileMark file_mark(R& reader) {
  auto record = RenderWireRecord::read(reader);
  std::optional<std::pair<double, double>> size;
  std::array<std::optional<double>, 5> numbers;  // keys 1, 3, 4, 5, 6
  std::optional<FontWeight> weight;
  std::optional<std::array<RenderColor, 10>> fills;
  while (auto key = record.try_read_key(reader)) {
    switch (*key) {
      case 0:
        size = positions(reader, [](RenderWirePositions& p, R& r) {
          p.next(r);
          const double w = r.read_float();
          p.next(r);
          return std::pair(w, r.read_float());
        });
        break;
      case 1: numbers[0] = reader.read_float(); break;
      case 2: weight = read::case_of(reader, schema::font_weights, "a font weight"); break;
      case 3: case 4: case 5: case 6: numbers[*key - 2] = reader.read_float(); break;
      case 7: {
        auto inner = RenderWireRecord::read(reader);
        std::array<std::optional<RenderColor>, 10> got;
        while (auto k = inner.try_read_key(reader)) {
          if (*k < 10) {
            got[*k] = color(reader);
          } else {
            reader.skip();
          }
        }
        std::array<RenderColor, 10> out;
        for (std::size_t i = 0; i < 10; ++i) {
          out[i] = read::required(std::move(got[i]), inner.start(), "a file mark's fills, one a family");
        }
        fills = std::move(out);
        break;
      }
      default: reader.skip();
    }
  }
  const char* sentence = "a file mark with its box, its label's six values and its fills";
  const auto at = record.start();
  RenderChatFileMark mark;
  auto box = read::required(size, at, sentence);
  mark.width = box.first;
  mark.height = box.second;
  mark.label_size = read::required(numbers[0], at, sentence);
  mark.label_weight = read::required(weight, at, sentence);
  mark.label_tracking = read::required(numbers[1], at, sentence);
  mark.label_width = read::required(numbers[2], at, sentence);
  mark.label_drop = read::required(numbers[3], at, sentence);
  mark.label_shrink = read::required(numbers[4], at, sentence);
  mark.fills = read::required(std::move(fills), at, sentence);
  return mark;
}

RenderChatCardElevatedFace elevated_face(R& reader) {
  return positions(reader, [](RenderWirePositions& p, R& r) {
    RenderChatCardElevatedFace face;
    p.next(r);
    face.fill = color(r);
    p.next(r);
    face.raised_fill = color(r);
    p.next(r);
    face.shadow = shadow_layers(r);
    return face;
  });
}

}  // namespace

RenderChatRoomStyle chat_room_style(R& reader) {
  auto record = RenderWireRecord::read(reader);
  RenderChatRoomStyle s;
  while (auto key = record.try_read_key(reader)) {
    const auto k = static_cast<std::uint8_t>(*key);
    ChatStyleValue v;
    switch (*key) {
      case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8: case 11: case 12: case 13:
      case 22: case 23: case 27: case 31: case 33: case 34: case 35: case 51: case 52: case 53:
        v = color(reader);
        break;
      case 9: case 16: case 17: case 39: case 48: v = reader.read_float(); break;
      case 10: case 25: v = glass(reader); break;
      case 15: v = curves_and_numbers(reader, 1, 1); break;
      case 18: v = curves_and_numbers(reader, 2, 2); break;
      case 19: v = typing_bounce(reader); break;
      case 20: v = curves_and_numbers(reader, 2, 0); break;
      case 21: case 38: case 47: v = host_control_press(reader); break;
      case 24: v = read::case_of(reader, schema::perpetual_playbacks, "a playback state"); break;
      case 26: case 45: v = shadow_layers(reader); break;
      case 28: v = curves_and_numbers(reader, 2, 1); break;
      case 29: v = curves_and_numbers(reader, 1, 2); break;
      case 30: v = curves_and_numbers(reader, 1, 1); break;
      case 32: v = file_mark(reader); break;
      case 36: {
        std::optional<RenderCurve> c;
        auto numbers = required_floats<4>(reader, 1, "a dictation morph with its curve and its four numbers", &c);
        v = RenderChatDictationMorph{std::move(*c), numbers};
        break;
      }
      case 37: v = dictation_arc(reader); break;
      case 40: {
        auto n = required_floats<5>(reader, 0, "a dictation wave with its five lengths");
        v = RenderChatDictationWave{n[0], n[1], n[2], n[3], n[4]};
        break;
      }
      case 41: case 46: case 50: v = curves_and_numbers(reader, 1, 0); break;
      case 44: v = RenderChatPhotoQrChip{required_floats<8>(reader, 0, "a photo QR chip with its eight numbers")}; break;
      case 49: v = elevated_face(reader); break;
      default: reader.skip(); continue;
    }
    s.members.emplace(k, std::move(v));
  }
  const char* sentence = "a chat room style with its nine colours and its text scale";
  for (std::uint8_t k = 0; k <= 8; ++k) {
    if (!s.get<RenderColor>(k)) throw R::malformed(record.start(), sentence);
  }
  if (!s.get<double>(9)) throw R::malformed(record.start(), sentence);
  return s;
}

RenderFixedUse fixed_use(R& reader) {
  return positions(reader, [](RenderWirePositions& p, R& r) -> RenderFixedUse {
    p.next(r);
    const std::uint64_t which = r.read_unsigned();
    p.next(r);
    switch (which) {
      case 0: return FixedShapeSweep{cycle(r)};
      case 1: return FixedNumericTransition{curve(r)};
      case 2: return FixedFormatEllipsis{cycle(r)};
      case 3: return FixedSkeleton{skeleton(r)};
      case 5: return FixedProgressSpinnerTurn{read::case_of(r, schema::perpetual_playbacks, "a playback state")};
      case 6: return FixedChatRoomStyle{std::make_shared<const RenderChatRoomStyle>(chat_room_style(r))};
      case 7: return FixedBubblesCalendar{std::make_shared<const RenderBubblesCalendar>(bubbles_calendar(r))};
      default: throw R::malformed(p.start(), "a fixed use");
    }
  });
}

}  // namespace decode
}  // namespace tavrin::desktop::render_wire
