#include "core/app-binding/drawing_wire/answers.h"

#include <type_traits>

#include "core/base/panic.h"

namespace tavrin::drawing_wire {

namespace cbor_out = render::wire::cbor;

StartRefusal StartRefusal::native(std::string sentence) {
  return StartRefusal{StartRefusalReason::native, 0, {std::move(sentence)}};
}

StartRefusal StartRefusal::capture_registry_not_read() {
  // Case 2 of the frame registry's failure: a text.
  return StartRefusal{StartRefusalReason::capture_registry, 2,
                      {"a release build does not read the frame registry"}};
}

std::string StartRefusal::printed() const {
  std::string text;
  switch (reason) {
    case StartRefusalReason::core: text = "core: "; break;
    case StartRefusalReason::vesk_resources: text = "vesk_resources: "; break;
    case StartRefusalReason::capture_registry: text = "capture_registry: "; break;
    case StartRefusalReason::capture: text = "capture: "; break;
    case StartRefusalReason::native: text = "native: "; break;
  }
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) text += ": ";
    text += texts[i];
  }
  return text;
}

const std::vector<std::string>& chat_reaction_palette() {
  static const std::vector<std::string> palette = {
      "\U0001F44D", "\u2764\uFE0F", "\U0001F602", "\U0001F62E", "\U0001F622", "\U0001F44F", "\U0001F525",
  };
  return palette;
}

namespace {

void encode_refusal(const StartRefusal& refusal, cbor_out::Output& out) {
  cbor_out::write_array_head(out, 2);
  cbor_out::write_uint(out, static_cast<std::uint8_t>(refusal.reason));
  if (refusal.reason == StartRefusalReason::native) {
    TAVRIN_CHECK(refusal.texts.size() == 1);
    cbor_out::write_text(out, refusal.texts[0]);
    return;
  }
  // The capture start's failure carries needs as well as texts; this build
  // never refuses with it (a capture run stops at the frame registry).
  TAVRIN_CHECK(refusal.reason != StartRefusalReason::capture);
  cbor_out::write_array_head(out, 1 + refusal.texts.size());
  cbor_out::write_uint(out, refusal.detail_case);
  for (const std::string& text : refusal.texts) cbor_out::write_text(out, text);
}

void encode_value(const StartOutcome& value, cbor_out::Output& out) {
  if (const auto* launched = std::get_if<StartOutcome::Launched>(&value.outcome)) {
    cbor_out::write_array_head(out, 4);
    cbor_out::write_uint(out, 0);
    cbor_out::write_uint(out, launched->handle);
    if (launched->content_size) {
      cbor_out::write_array_head(out, 2);
      cbor_out::write_f64(out, launched->content_size->width);
      cbor_out::write_f64(out, launched->content_size->height);
    } else {
      cbor_out::write_null(out);
    }
    cbor_out::write_uint(out, launched->duration_ms);
    return;
  }
  cbor_out::write_array_head(out, 2);
  cbor_out::write_uint(out, 1);
  encode_refusal(std::get<StartRefusal>(value.outcome), out);
}

void encode_value(const OptionalTextAnswer& value, cbor_out::Output& out) {
  if (value.text) {
    cbor_out::write_text(out, *value.text);
  } else {
    cbor_out::write_null(out);
  }
}

void encode_value(const TextListAnswer& value, cbor_out::Output& out) {
  cbor_out::write_array_head(out, value.texts.size());
  for (const std::string& text : value.texts) cbor_out::write_text(out, text);
}

void encode_value(const OptionalU32Answer& value, cbor_out::Output& out) {
  if (value.value) {
    cbor_out::write_uint(out, *value.value);
  } else {
    cbor_out::write_null(out);
  }
}

void encode_value(const U32Answer& value, cbor_out::Output& out) { cbor_out::write_uint(out, value.value); }

void encode_value(const FlagAnswer& value, cbor_out::Output& out) { cbor_out::write_bool(out, value.flag); }

void encode_value(const UpdateInstallStart& value, cbor_out::Output& out) {
  TAVRIN_CHECK(value.start <= 3);
  cbor_out::write_uint(out, value.start);
}

void encode_value(const WindowReportAnswer& value, cbor_out::Output& out) {
  if (value.kind == WindowReportAnswer::Kind::taken) {
    cbor_out::write_array_head(out, 1);
    cbor_out::write_uint(out, 0);
    return;
  }
  cbor_out::write_array_head(out, 2);
  cbor_out::write_uint(out, 1);
  if (value.kind == WindowReportAnswer::Kind::not_taken) {
    cbor_out::write_array_head(out, 1);
    cbor_out::write_uint(out, 1);
    return;
  }
  TAVRIN_CHECK(value.measure <= 4);
  cbor_out::write_array_head(out, 3);
  cbor_out::write_uint(out, 0);
  cbor_out::write_uint(out, value.measure);
  cbor_out::write_text(out, value.text);
}

void encode_value(const DefaultActionAnswer& value, cbor_out::Output& out) {
  if (!value.action) {
    cbor_out::write_null(out);
    return;
  }
  cbor_out::write_array_head(out, 2);
  cbor_out::write_uint(out, value.action->first);
  cbor_out::write_uint(out, value.action->second);
}

// [x, y, width, height], or null.
void encode_frame(const std::optional<interpreter::placement::Frame>& frame, cbor_out::Output& out) {
  if (!frame) {
    cbor_out::write_null(out);
    return;
  }
  cbor_out::write_array_head(out, 4);
  cbor_out::write_f64(out, frame->x);
  cbor_out::write_f64(out, frame->y);
  cbor_out::write_f64(out, frame->width);
  cbor_out::write_f64(out, frame->height);
}

void encode_value(const ModalPlacesAnswer& value, cbor_out::Output& out) {
  cbor_out::write_array_head(out, 4);
  cbor_out::write_f64(out, value.places.content_height);
  encode_frame(value.places.head, out);
  encode_frame(value.places.body, out);
  encode_frame(value.places.foot, out);
}

void encode_value(const ColumnPlacesAnswer& value, cbor_out::Output& out) {
  cbor_out::write_array_head(out, 3);
  encode_frame(value.places.header, out);
  encode_frame(value.places.content, out);
  encode_frame(value.places.footer, out);
}

void encode_value(const F64Answer& value, cbor_out::Output& out) { cbor_out::write_f64(out, value.value); }

void encode_value(const FeatureAnswer& value, cbor_out::Output& out) { encode_feature_answer(value, out); }

}  // namespace

void ToCoreAnswer::encode_fields(cbor_out::Output& out) const {
  std::visit([&out](const auto& value) { encode_value(value, out); }, value_);
}

}  // namespace tavrin::drawing_wire
