#include "desktop/DrawingWire/protected.h"

#include <string>

namespace tavrin::desktop::drawing_wire {
namespace decode {
namespace {

using R = DrawingWireReader;
using P = DrawingWirePlaces;

ProtectedAttach attach(R& reader, std::uint64_t last, const char* sentence) {
  return read::places(reader, [last, sentence](P& p, R& r) {
    ProtectedAttach a;
    p.next(r);
    a.which = read::case_of<ProtectedAttachCase>(r, last, sentence);
    if (a.which == ProtectedAttachCase::NotARegion) {
      p.next(r);
      a.region = region_error(r);
    }
    return a;
  });
}

}  // namespace

ProtectedToDrawing protected_message(std::uint64_t kind, P& p, R& r) {
  const std::uint64_t screen = p.read_unsigned(r);
  switch (kind) {
    case 4: {
      protected_screen::Render render{screen, {}};
      p.next(r);
      render.tree = read::owned_bytes(r);
      return render;
    }
    case 13: return protected_screen::WindowPresent{screen};
    case 14: return protected_screen::WindowDismiss{screen};
    default: throw DrawingWireException(UnknownKind{kind});
  }
}

ProtectedPanelToDrawing protected_panel_message(std::uint64_t kind, P& p, R& r) {
  // The panel number comes first, then the kind is checked.
  const std::uint64_t panel = p.read_unsigned(r);
  switch (kind) {
    case 80: {
      protected_panel::Present present;
      present.panel = panel;
      present.place = p.read_text(r);
      p.next(r);
      if (!r.try_read_null()) present.host_window = read::unsigned64(r);
      p.next(r);
      present.value = r.read_float();
      p.next(r);
      present.anchors = read::texts(r);
      p.next(r);
      present.display_texts = read::texts(r);
      return present;
    }
    case 81: {
      protected_panel::Show show;
      show.panel = panel;
      p.next(r);
      show.showing = static_cast<std::uint8_t>(read::case_number(r, 2, "a showing of a protected panel"));
      return show;
    }
    case 82: return protected_panel::EndInput{panel};
    case 83: return protected_panel::Dismiss{panel};
    default: throw DrawingWireException(UnknownKind{kind});
  }
}

ProtectedAttach protected_attach(R& reader) { return attach(reader, 3, "a case of the protected attach"); }

ProtectedAttach protected_panel_attach(R& reader) {
  return attach(reader, 4, "a case of the protected panel's attach");
}

}  // namespace decode

void ProtectedPanelEvent::write_to(DrawingWireBuffer& buffer) const {
  buffer.head(0x80, 2);
  buffer.head(0x00, value.index());
  const std::uint64_t member = std::visit([](auto v) { return static_cast<std::uint64_t>(v); }, value);
  // An enumeration holding neither of its two members is a fault of this program.
  if (member > 1) program_fault("ProtectedPanelEvent::write_to", "an event value beyond its two members");
  buffer.head(0x00, member);
}

}  // namespace tavrin::desktop::drawing_wire
