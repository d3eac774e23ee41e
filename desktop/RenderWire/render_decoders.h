#pragma once

// The decoders of the render wire's records. Each reads one value from the
// reader and throws `RenderWireException` on the first fault; the one entry
// that hands faults out as values is `RenderWireDecoder::decode`.

#include <span>

#include <tl/expected.hpp>

#include "desktop/RenderWire/render_fixed_looks.h"
#include "desktop/RenderWire/render_records.h"

namespace tavrin::desktop::render_wire {

namespace decode {
using R = RenderWireReader;
// paints
RenderRgba rgba(R& reader);
RenderColor color(R& reader);
RenderFill fill(R& reader);
RenderGradient gradient(R& reader);
RenderShadowLayer shadow_layer(R& reader);
std::vector<RenderShadowLayer> shadow_layers(R& reader);
RenderCornerRadii corner_radii(R& reader);
RenderOffset offset(R& reader);
// motion
RenderMotion motion(R& reader);
RenderMotionAtom motion_atom(R& reader);
RenderCurve curve(R& reader);
RenderCurveKind curve_kind(R& reader);
RenderMotionPhase motion_phase(R& reader);
RenderPressVisual press_visual(R& reader);
// JSON, QR, calendar
JsonValue json(R& reader);
RenderQrSymbol qr_symbol(R& reader);
RenderBubblesCalendar bubbles_calendar(R& reader);
// styles and plays
RenderStyle style(R& reader);
RenderTransitionPlay transition_play(R& reader);
RenderTransitionShape transition_shape(R& reader);
RenderStackPlay stack_play(R& reader);
// fixed looks
RenderFixedUse fixed_use(R& reader);
RenderCycle cycle(R& reader);
RenderChatRoomStyle chat_room_style(R& reader);
// values
RenderValue value(R& reader);
// nodes, transactions, whole trees
std::shared_ptr<const RenderNode> node(R& reader);
RenderChild child(R& reader);
RenderStyleMemberSet style_members(R& reader);
RenderTransaction transaction(R& reader);
RenderWholeTree whole_tree(R& reader);
RenderScroll scroll(R& reader);
RenderParent parent(R& reader);
RenderChange change(R& reader);
}  // namespace decode

class RenderWireDecoder {
 public:
  // Decodes one render-wire envelope [28, kind, body] whole.
  static tl::expected<RenderWireMessage, RenderWireFault> decode(std::span<const std::uint8_t> bytes);
};

}  // namespace tavrin::desktop::render_wire
