#pragma once

// The answers of the received link (kind 13) and the remembered window place
// (kind 25). Each writes exactly one CBOR value.

#include <cstdint>
#include <optional>

#include "core/app-binding/drawing_wire/app_kinds.h"
#include "core/base/cbor_writer.h"

namespace tavrin::drawing_wire {

// What became of a received link: taken by a waiting web sign-in, or read by
// the app core: unread, meant for another build channel (0 prod, 1 dev,
// 2 alpha), held for a window to come, or opened.
struct LinkOutcomeAnswer {
  enum class Case : std::uint8_t { web_sign_in, unread, other_channel, held, opened };
  Case outcome = Case::unread;
  std::uint8_t channel = 0;  // other_channel only
  friend bool operator==(const LinkOutcomeAnswer&, const LinkOutcomeAnswer&) = default;
};

// A kept window place: bounds and the maximized flag. Declared outside the
// answer so that it is complete (default member initializers included) where
// containers of it are used.
struct KeptWindowPlace {
  WindowPixelBounds bounds;
  bool maximized = false;
  friend bool operator==(const KeptWindowPlace&, const KeptWindowPlace&) = default;
};

// A kept window place, or none.
struct WindowPlaceAnswer {
  using Place = KeptWindowPlace;
  std::optional<Place> place;
  friend bool operator==(const WindowPlaceAnswer&, const WindowPlaceAnswer&) = default;
};

void encode_value(const LinkOutcomeAnswer& value, render::wire::cbor::Output& out);
void encode_value(const WindowPlaceAnswer& value, render::wire::cbor::Output& out);

}  // namespace tavrin::drawing_wire
