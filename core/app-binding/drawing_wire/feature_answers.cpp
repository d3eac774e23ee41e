#include "core/app-binding/drawing_wire/feature_answers.h"

#include "core/base/panic.h"

namespace tavrin::drawing_wire {
namespace {

namespace out_cbor = render::wire::cbor;
using Output = out_cbor::Output;

// [0, measure, text] or [1].
void write_report_error(const ReportError& error, std::uint8_t measure_bound, Output& out) {
  if (error.not_taken) {
    out_cbor::write_array_head(out, 1);
    out_cbor::write_uint(out, 1);
    return;
  }
  TAVRIN_CHECK(error.measure < measure_bound);
  out_cbor::write_array_head(out, 3);
  out_cbor::write_uint(out, 0);
  out_cbor::write_uint(out, error.measure);
  out_cbor::write_text(out, error.text);
}

void write(const ClockTextAnswer& answer, Output& out) {
  out_cbor::write_array_head(out, 2);
  if (answer.clock.suffix_apart) {
    out_cbor::write_array_head(out, 3);
    out_cbor::write_uint(out, 1);
    out_cbor::write_text(out, answer.clock.text);
    out_cbor::write_text(out, *answer.clock.suffix_apart);
  } else {
    out_cbor::write_array_head(out, 2);
    out_cbor::write_uint(out, 0);
    out_cbor::write_text(out, answer.clock.text);
  }
  if (answer.clock.next_change) {
    out_cbor::write_f64(out, static_cast<double>(*answer.clock.next_change));
  } else {
    out_cbor::write_null(out);
  }
}

void write(const RegionReportAnswer& answer, Output& out) {
  out_cbor::write_array_head(out, 2);
  if (answer.taken) {
    out_cbor::write_uint(out, 0);
    out_cbor::write_bool(out, *answer.taken);
    return;
  }
  TAVRIN_CHECK(!answer.error.not_taken);
  out_cbor::write_uint(out, 1);
  write_report_error(answer.error, 2, out);
}

void write(const GestureOutcomeAnswer& answer, Output& out) {
  if (!answer.error) {
    out_cbor::write_array_head(out, 1);
    out_cbor::write_uint(out, 0);
    return;
  }
  out_cbor::write_array_head(out, 2);
  out_cbor::write_uint(out, 1);
  write_report_error(*answer.error, 3, out);
}

void write(const ImagePictureAnswer& answer, Output& out) {
  if (!answer.picture) {
    out_cbor::write_null(out);
    return;
  }
  out_cbor::write_array_head(out, 2);
  out_cbor::write_uint(out, static_cast<std::uint8_t>(answer.picture->format));
  if (const auto* file = std::get_if<ImagePictureAnswer::File>(&answer.picture->content)) {
    TAVRIN_CHECK(file->hold != 0);
    out_cbor::write_array_head(out, 3);
    out_cbor::write_uint(out, 0);
    out_cbor::write_text(out, file->path);
    out_cbor::write_uint(out, file->hold);
  } else {
    out_cbor::write_array_head(out, 2);
    out_cbor::write_uint(out, 1);
    out_cbor::write_bytes(out, std::get<std::vector<std::uint8_t>>(answer.picture->content));
  }
}


void write(const ChatFeedOpenedAnswer& answer, Output& out) {
  TAVRIN_CHECK(answer.outcome <= 2);
  if (answer.outcome == 2) {
    TAVRIN_CHECK(answer.error <= 1);
    out_cbor::write_array_head(out, 2);
    out_cbor::write_uint(out, 2);
    out_cbor::write_uint(out, answer.error);
    return;
  }
  out_cbor::write_array_head(out, 1);
  out_cbor::write_uint(out, answer.outcome);
}

void write(const CaseAnswer& answer, Output& out) {
  TAVRIN_CHECK(answer.value < answer.bound);
  out_cbor::write_uint(out, answer.value);
}

void write(const FigurePresentationAnswer& answer, Output& out) {
  TAVRIN_CHECK(answer.kind <= 2 && answer.transition <= 2);
  out_cbor::write_array_head(out, 3);
  out_cbor::write_uint(out, answer.kind);
  out_cbor::write_uint(out, answer.transition);
  out_cbor::write_uint(out, answer.revision);
}

void write(const StillImageAnswer& answer, Output& out) {
  if (!answer.image) {
    out_cbor::write_null(out);
    return;
  }
  TAVRIN_CHECK(answer.image->pixels.size() == std::uint64_t{answer.image->width} * answer.image->height * 4);
  out_cbor::write_array_head(out, 3);
  out_cbor::write_uint(out, answer.image->width);
  out_cbor::write_uint(out, answer.image->height);
  out_cbor::write_bytes(out, answer.image->pixels);
}

void write(const EmptyArrayAnswer&, Output& out) { out_cbor::write_array_head(out, 0); }

void write(const HandOverAnswer& answer, Output& out) {
  if (!answer.hand_over) {
    out_cbor::write_null(out);
    return;
  }
  TAVRIN_CHECK(answer.hand_over->pointer != 0);
  const auto& second = answer.hand_over->second;
  if (std::holds_alternative<std::monostate>(second)) {
    out_cbor::write_uint(out, answer.hand_over->pointer);
    return;
  }
  out_cbor::write_array_head(out, 2);
  out_cbor::write_uint(out, answer.hand_over->pointer);
  if (const auto* number = std::get_if<std::uint64_t>(&second)) {
    out_cbor::write_uint(out, *number);
  } else {
    out_cbor::write_text(out, std::get<std::string>(second));
  }
}

void write(const OptionalU64Answer& answer, Output& out) {
  if (answer.value) {
    out_cbor::write_uint(out, *answer.value);
  } else {
    out_cbor::write_null(out);
  }
}

void write(const OptionalTextListAnswer& answer, Output& out) {
  if (!answer.texts) {
    out_cbor::write_null(out);
    return;
  }
  out_cbor::write_array_head(out, answer.texts->size());
  for (const std::string& text : *answer.texts) out_cbor::write_text(out, text);
}

void write(const TextFoundAnswer& answer, Output& out) {
  if (!answer.found) {
    out_cbor::write_null(out);
    return;
  }
  out_cbor::write_array_head(out, 2);
  out_cbor::write_uint(out, answer.found->first);
  out_cbor::write_uint(out, answer.found->second);
}

void write(const ProtectedAttachAnswer& answer, Output& out) {
  TAVRIN_CHECK(answer.outcome <= 4);
  if (answer.outcome == 2) {
    TAVRIN_CHECK(!answer.error.not_taken);
    out_cbor::write_array_head(out, 2);
    out_cbor::write_uint(out, 2);
    write_report_error(answer.error, 2, out);
    return;
  }
  out_cbor::write_array_head(out, 1);
  out_cbor::write_uint(out, answer.outcome);
}

}  // namespace

void encode_feature_answer(const FeatureAnswer& answer, Output& out) {
  std::visit(
      [&out](const auto& value) {
        if constexpr (requires { write_answer(value, out); }) {
          write_answer(value, out);
        } else {
          write(value, out);
        }
      },
      answer.value);
}

}  // namespace tavrin::drawing_wire
