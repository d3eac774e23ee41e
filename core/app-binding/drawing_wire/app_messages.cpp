#include "core/app-binding/drawing_wire/app_messages.h"

#include "core/base/panic.h"

namespace tavrin::drawing_wire {

namespace cbor_out = render::wire::cbor;

namespace {

void write_texts(cbor_out::Output& out, const std::vector<std::string>& texts) {
  cbor_out::write_array_head(out, texts.size());
  for (const std::string& text : texts) cbor_out::write_text(out, text);
}

}  // namespace

std::uint8_t cover_wire_number(std::uint8_t core_state) {
  static constexpr std::uint8_t kWire[] = {0, 1, 3, 2, 5, 4};
  TAVRIN_CHECK(core_state < 6);
  return kWire[core_state];
}

void encode_message(const Confirmation& m, cbor_out::Output& out) {
  cbor_out::write_array_head(out, 4);
  cbor_out::write_uint(out, Confirmation::kKind);
  cbor_out::write_uint(out, m.request);
  cbor_out::write_uint(out, m.window);
  cbor_out::write_map_head(out, 4);
  cbor_out::write_uint(out, 0);
  cbor_out::write_text(out, m.confirmation.title);
  cbor_out::write_uint(out, 1);
  cbor_out::write_text(out, m.confirmation.message);
  cbor_out::write_uint(out, 2);
  cbor_out::write_text(out, m.confirmation.confirm_label);
  cbor_out::write_uint(out, 3);
  cbor_out::write_text(out, m.confirmation.cancel_label);
}

void encode_message(const Notice& m, cbor_out::Output& out) {
  cbor_out::write_array_head(out, 3);
  cbor_out::write_uint(out, Notice::kKind);
  cbor_out::write_uint(out, m.window);
  cbor_out::write_map_head(out, m.notice.message ? 3 : 2);
  cbor_out::write_uint(out, 0);
  cbor_out::write_text(out, m.notice.title);
  cbor_out::write_uint(out, 1);
  cbor_out::write_text(out, m.notice.dismiss_label);
  if (m.notice.message) {
    cbor_out::write_uint(out, 2);
    cbor_out::write_text(out, *m.notice.message);
  }
}

void encode_message(const AppLockCoverChanged& m, cbor_out::Output& out) {
  cbor_out::write_array_head(out, 2);
  cbor_out::write_uint(out, AppLockCoverChanged::kKind);
  if (!m.worn_state) {
    cbor_out::write_array_head(out, 1);
    cbor_out::write_uint(out, 0);
    return;
  }
  cbor_out::write_array_head(out, 2);
  cbor_out::write_uint(out, 1);
  cbor_out::write_uint(out, cover_wire_number(*m.worn_state));
}

void encode_message(const VeskFigureChanged& m, cbor_out::Output& out) {
  cbor_out::write_array_head(out, 2);
  cbor_out::write_uint(out, VeskFigureChanged::kKind);
  cbor_out::write_uint(out, m.figure);
}

void encode_message(const VeskCompositorBehind&, cbor_out::Output& out) {
  cbor_out::write_array_head(out, 1);
  cbor_out::write_uint(out, VeskCompositorBehind::kKind);
}

void encode_message(const CaptureMounted& m, cbor_out::Output& out) {
  cbor_out::write_array_head(out, 3);
  cbor_out::write_uint(out, CaptureMounted::kKind);
  cbor_out::write_uint(out, m.window);
  const CaptureMount& mount = m.mount;
  const std::uint64_t entries =
      (mount.first.empty() ? 0 : 1) + (mount.second.empty() ? 0 : 1) + (mount.number ? 1 : 0);
  cbor_out::write_map_head(out, entries);
  if (!mount.first.empty()) {
    cbor_out::write_uint(out, 0);
    write_texts(out, mount.first);
  }
  if (!mount.second.empty()) {
    cbor_out::write_uint(out, 1);
    write_texts(out, mount.second);
  }
  if (mount.number) {
    cbor_out::write_uint(out, 2);
    cbor_out::write_uint(out, *mount.number);
  }
}

void encode_message(const CaptureWindowVisibility& m, cbor_out::Output& out) {
  cbor_out::write_array_head(out, 3);
  cbor_out::write_uint(out, CaptureWindowVisibility::kKind);
  cbor_out::write_uint(out, m.window);
  cbor_out::write_bool(out, m.visible);
}

void encode_message(const AppIcon& m, cbor_out::Output& out) {
  cbor_out::write_array_head(out, 2);
  cbor_out::write_uint(out, AppIcon::kKind);
  if (!m.picture) {
    cbor_out::write_null(out);
    return;
  }
  if (const auto* pixels = std::get_if<IconPixels>(&*m.picture)) {
    TAVRIN_CHECK(pixels->pixels.size() == std::uint64_t{4} * pixels->side * pixels->side);
    cbor_out::write_array_head(out, 2);
    cbor_out::write_uint(out, 0);
    cbor_out::write_array_head(out, 2);
    cbor_out::write_uint(out, pixels->side);
    cbor_out::write_bytes(out, pixels->pixels);
    return;
  }
  const auto& named = std::get<IconNamed>(*m.picture);
  cbor_out::write_array_head(out, 2);
  cbor_out::write_uint(out, 1);
  cbor_out::write_array_head(out, 2);
  cbor_out::write_text(out, named.name);
  cbor_out::write_uint(out, named.side);
}

}  // namespace tavrin::drawing_wire
