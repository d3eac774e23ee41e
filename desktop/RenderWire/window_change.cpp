#include "desktop/RenderWire/window_change.h"

#include "desktop/RenderWire/render_decoders.h"

namespace tavrin::desktop::render_wire::decode {
namespace {

using read::positions;

std::uint64_t case_number(R& reader, RenderWirePositions& p, std::uint64_t last, const char* sentence) {
  p.next(reader);
  const std::uint64_t n = reader.read_unsigned();
  if (n > last) throw R::malformed(p.start(), sentence);
  return n;
}

RenderRect rectangle(R& reader) {
  return positions(reader, [](RenderWirePositions& p, R& r) {
    RenderRect rect;
    double* parts[] = {&rect.x, &rect.y, &rect.width, &rect.height};
    for (double* d : parts) {
      p.next(r);
      *d = r.read_float();
    }
    return rect;
  });
}

std::vector<RenderRect> frames(RenderWirePositions& p, R& r, int count) {
  std::vector<RenderRect> out;
  for (int i = 0; i < count; ++i) {
    p.next(r);
    out.push_back(rectangle(r));
  }
  return out;
}

SidebarLayout sidebar(R& reader) {
  return positions(reader, [](RenderWirePositions& p, R& r) {
    SidebarLayout s;
    s.which = static_cast<SidebarLayoutCase>(case_number(r, p, 2, "a sidebar layout"));
    static constexpr int kFrames[] = {2, 0, 3};
    s.frames = frames(p, r, kFrames[static_cast<int>(s.which)]);
    return s;
  });
}

ContentLayout content(R& reader) {
  return positions(reader, [](RenderWirePositions& p, R& r) {
    ContentLayout c;
    c.which = static_cast<ContentLayoutCase>(case_number(r, p, 2, "a content layout"));
    static constexpr int kFrames[] = {1, 5, 2};
    c.frames = frames(p, r, kFrames[static_cast<int>(c.which)]);
    return c;
  });
}

WindowButtonRow button_row(R& reader) {
  return positions(reader, [](RenderWirePositions& p, R& r) {
    WindowButtonRow row;
    row.which = static_cast<ButtonRowCase>(case_number(r, p, 2, "a window button row"));
    if (row.which != ButtonRowCase::Hidden) {
      p.next(r);
      row.height = r.read_float();
    }
    return row;
  });
}

ShellLayout shell(R& reader) {
  auto record = RenderWireRecord::read(reader);
  std::optional<RenderRect> edge, sheet;
  std::optional<SidebarLayout> side;
  std::optional<ContentLayout> body;
  std::optional<WindowButtonRow> buttons;
  while (auto key = record.try_read_key(reader)) {
    switch (*key) {
      case 0: edge = rectangle(reader); break;
      case 1: side = sidebar(reader); break;
      case 2: sheet = rectangle(reader); break;
      case 3: body = content(reader); break;
      case 4: buttons = button_row(reader); break;
      default: reader.skip();
    }
  }
  const char* sentence = "a shell layout with its five regions";
  const auto at = record.start();
  return {read::required(edge, at, sentence), read::required(std::move(side), at, sentence),
          read::required(sheet, at, sentence), read::required(std::move(body), at, sentence),
          read::required(buttons, at, sentence)};
}

WindowLayout layout(R& reader) {
  return positions(reader, [](RenderWirePositions& p, R& r) -> WindowLayout {
    const auto which = case_number(r, p, 1, "a window layout");
    p.next(r);
    if (which == 0) return shell(r);
    return WholeWindowLayout{rectangle(r)};
  });
}

ScreenRole role(R& reader) {
  return positions(reader, [](RenderWirePositions& p, R& r) {
    ScreenRole role;
    role.which = static_cast<ScreenRoleCase>(case_number(r, p, 4, "a screen role"));
    if (role.which == ScreenRoleCase::Card) {
      p.next(r);
      role.surface = read::case_of(r, schema::identity<DefinitionRouteCardSurface, 2>, "a card surface");
    }
    return role;
  });
}

StandingKind kind(R& reader) {
  return positions(reader, [](RenderWirePositions& p, R& r) {
    StandingKind k;
    k.which = static_cast<StandingKindCase>(case_number(r, p, 3, "a standing kind"));
    switch (k.which) {
      case StandingKindCase::Screen: p.next(r); k.role = role(r); break;
      case StandingKindCase::RegistryOverlay: p.next(r); k.pointer = r.read_bool(); break;
      case StandingKindCase::WholeWindow: break;
      case StandingKindCase::ScreenOverlay:
        p.next(r);
        k.overlay = r.read_unsigned();
        p.next(r);
        k.pointer = r.read_bool();
        break;
    }
    return k;
  });
}

Placement placement(R& reader) {
  return positions(reader, [](RenderWirePositions& p, R& r) {
    Placement placed;
    placed.which = static_cast<PlacementCase>(case_number(r, p, 2, "a placement"));
    if (placed.which == PlacementCase::InFrame) {
      p.next(r);
      placed.frame = rectangle(r);
      p.next(r);
      placed.top_inset = r.read_float();
    }
    return placed;
  });
}

StandingItem item(R& reader) {
  auto record = RenderWireRecord::read(reader);
  std::optional<std::uint64_t> instance;
  std::optional<StandingKind> k;
  std::optional<Placement> placed;
  std::optional<bool> input;
  StandingItem it;
  while (auto key = record.try_read_key(reader)) {
    switch (*key) {
      case 0: instance = reader.read_unsigned(); break;
      case 1: k = kind(reader); break;
      case 2: placed = placement(reader); break;
      case 3: it.visibility = read::case_of(reader, schema::identity<StandingVisibility, 3>, "a standing visibility"); break;
      case 4: input = reader.read_bool(); break;
      default: reader.skip();
    }
  }
  const char* sentence = "a standing item with instance, kind, placement and whether it takes input";
  const auto at = record.start();
  it.instance = read::required(instance, at, sentence);
  it.kind = read::required(k, at, sentence);
  it.placement = read::required(placed, at, sentence);
  it.takes_input = read::required(input, at, sentence);
  return it;
}

StackTransition stack(R& reader) {
  return positions(reader, [](RenderWirePositions& p, R& r) {
    StackTransition s;
    s.which = static_cast<StackTransitionCase>(case_number(r, p, 3, "a stack transition"));
    if (s.which == StackTransitionCase::Push || s.which == StackTransitionCase::Pop) {
      p.next(r);
      s.play = stack_play(r);
    } else if (s.which == StackTransitionCase::Fade) {
      p.next(r);
      s.fade = positions(r, [](RenderWirePositions& q, R& rr) {
        RenderSheetFade fade;
        q.next(rr);
        fade.first = curve(rr);
        q.next(rr);
        fade.second = curve(rr);
        q.next(rr);
        fade.duration = rr.read_float();
        return fade;
      });
    }
    return s;
  });
}

WindowTransition transition(R& reader) {
  auto record = RenderWireRecord::read(reader);
  WindowTransition t;
  while (auto key = record.try_read_key(reader)) {
    switch (*key) {
      case 0:
        t.regions_settle = positions(reader, [](RenderWirePositions& p, R& r) -> std::optional<RenderCurve> {
          if (case_number(r, p, 1, "a region transition") == 0) return std::nullopt;
          p.next(r);
          return curve(r);
        });
        break;
      case 1: t.stack = stack(reader); break;
      case 2: t.splash_dissolve = curve(reader); break;
      default: reader.skip();
    }
  }
  return t;
}

std::array<RenderColor, 8> presentation_colours(R& reader) {
  auto record = RenderWireRecord::read(reader);
  std::array<std::optional<RenderColor>, 8> got;
  while (auto key = record.try_read_key(reader)) {
    if (*key < 8) {
      got[*key] = color(reader);
    } else {
      reader.skip();
    }
  }
  std::array<RenderColor, 8> out;
  for (std::size_t i = 0; i < 8; ++i) {
    out[i] = read::required(std::move(got[i]), record.start(), "presentation colours with their eight colours");
  }
  return out;
}

RenderCurve play_curve(R& reader) {
  return positions(reader, [](RenderWirePositions& p, R& r) {
    p.next(r);
    return curve(r);
  });
}

}  // namespace

RenderChatPhotoViewer photo_viewer(R& reader) {
  auto record = RenderWireRecord::read(reader);
  RenderChatPhotoViewer v;
  while (auto key = record.try_read_key(reader)) {
    switch (*key) {
      case 0: v.first_play = play_curve(reader); break;
      case 1: v.second_play = play_curve(reader); break;
      case 2: {
        auto zoom = RenderWireRecord::read(reader);
        std::array<std::optional<double>, 3> got;
        RenderChatPhotoZoom z;
        while (auto k = zoom.try_read_key(reader)) {
          if (*k < 3) {
            got[*k] = reader.read_float();
          } else if (*k == 3) {
            z.curve = curve(reader);
          } else {
            reader.skip();
          }
        }
        for (std::size_t i = 0; i < 3; ++i) {
          z.multiples[i] = read::required(got[i], zoom.start(), "a photo zoom with its three multiples");
        }
        v.zoom = std::move(z);
        break;
      }
      case 3: {
        auto chip = RenderWireRecord::read(reader);
        std::array<std::optional<double>, 8> got;
        while (auto k = chip.try_read_key(reader)) {
          if (*k < 8) {
            got[*k] = reader.read_float();
          } else {
            reader.skip();
          }
        }
        std::array<double, 8> numbers{};
        for (std::size_t i = 0; i < 8; ++i) {
          numbers[i] = read::required(got[i], chip.start(), "a photo QR chip with its eight numbers");
        }
        v.qr_chip = numbers;
        break;
      }
      default: reader.skip();
    }
  }
  return v;
}

WindowChange window_change(R& reader) {
  auto record = RenderWireRecord::read(reader);
  std::optional<WindowLayout> l;
  std::optional<std::pair<double, double>> modal;
  std::optional<RenderColor> surface;
  std::optional<std::array<RenderColor, 8>> colours;
  std::optional<bool> capture, cover;
  WindowChange c;
  while (auto key = record.try_read_key(reader)) {
    switch (*key) {
      case 0: l = layout(reader); break;
      case 1:
        modal = positions(reader, [](RenderWirePositions& p, R& r) {
          p.next(r);
          const double w = r.read_float();
          p.next(r);
          return std::pair(w, r.read_float());
        });
        break;
      case 2: c.items = read::array<StandingItem>(reader, item); break;
      case 3: c.transition = transition(reader); break;
      case 4: surface = color(reader); break;
      case 5: colours = presentation_colours(reader); break;
      case 6: capture = reader.read_bool(); break;
      case 7: cover = reader.read_bool(); break;
      case 8: c.photo_viewer = photo_viewer(reader); break;
      case 9: c.page_ground = read::case_of(reader, schema::identity<PageGround, 2>, "a page ground"); break;
      default: reader.skip();
    }
  }
  const char* sentence =
      "a window change with its layout, modal content size, surface colour, presentation colours, capture "
      "exclusion and app switcher cover";
  const auto at = record.start();
  c.layout = read::required(std::move(l), at, sentence);
  const auto size = read::required(modal, at, sentence);
  c.modal_width = size.first;
  c.modal_height = size.second;
  c.surface_colour = read::required(std::move(surface), at, sentence);
  c.presentation_colours = read::required(std::move(colours), at, sentence);
  c.capture_exclusion = read::required(capture, at, sentence);
  c.app_switcher_picture = read::required(cover, at, sentence) ? AppSwitcherPicture::Covered : AppSwitcherPicture::Shown;
  return c;
}

}  // namespace tavrin::desktop::render_wire::decode
