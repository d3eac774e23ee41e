#include "core/app-binding/drawing_wire/app_answers.h"

#include "core/base/panic.h"

namespace tavrin::drawing_wire {

namespace cbor_out = render::wire::cbor;

// [0] web sign-in; [1, receipt] with the receipt [0] unread, [1, channel]
// another channel, [2] held, [3] opened.
void encode_value(const LinkOutcomeAnswer& value, cbor_out::Output& out) {
  using Case = LinkOutcomeAnswer::Case;
  if (value.outcome == Case::web_sign_in) {
    cbor_out::write_array_head(out, 1);
    cbor_out::write_uint(out, 0);
    return;
  }
  cbor_out::write_array_head(out, 2);
  cbor_out::write_uint(out, 1);
  switch (value.outcome) {
    case Case::other_channel:
      TAVRIN_CHECK(value.channel <= 2);
      cbor_out::write_array_head(out, 2);
      cbor_out::write_uint(out, 1);
      cbor_out::write_uint(out, value.channel);
      return;
    case Case::unread:
    case Case::held:
    case Case::opened:
    case Case::web_sign_in:
      break;
  }
  cbor_out::write_array_head(out, 1);
  cbor_out::write_uint(out, value.outcome == Case::unread ? 0 : value.outcome == Case::held ? 2 : 3);
}

// [[left, top, width, height], maximized], the bounds as 64-bit floats; or
// null.
void encode_value(const WindowPlaceAnswer& value, cbor_out::Output& out) {
  if (!value.place) {
    cbor_out::write_null(out);
    return;
  }
  const WindowPixelBounds& bounds = value.place->bounds;
  TAVRIN_CHECK(bounds.width >= 1 && bounds.height >= 1);
  cbor_out::write_array_head(out, 2);
  cbor_out::write_array_head(out, 4);
  cbor_out::write_f64(out, bounds.left);
  cbor_out::write_f64(out, bounds.top);
  cbor_out::write_f64(out, bounds.width);
  cbor_out::write_f64(out, bounds.height);
  cbor_out::write_bool(out, value.place->maximized);
}

}  // namespace tavrin::drawing_wire
