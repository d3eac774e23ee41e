#include "core/app-binding/drawing_wire/to_core.h"

#include "core/app-binding/drawing_wire/internal/app_kinds_reader.h"

#include <array>
#include <cmath>
#include <utility>

namespace tavrin::drawing_wire {
namespace {

using cbor::HeadKind;
using cbor::Places;
using cbor::Reader;

constexpr std::uint64_t kFormatVersion = 3;
constexpr std::uint64_t kLastKind = 226;

struct KindRange {
  std::uint8_t first;
  std::uint8_t last;
  Group group;
};

// The kind sets of the group decoders, in the order the chain consults them.
// The sets are disjoint; a kind outside all of them is unknown.
constexpr std::array kKindRanges = {
    KindRange{1, 14, Group::app},          KindRange{16, 19, Group::app},
    KindRange{25, 29, Group::app},         KindRange{78, 78, Group::app},
    KindRange{110, 111, Group::app},       KindRange{118, 118, Group::app},
    KindRange{126, 128, Group::app},       KindRange{174, 175, Group::app},
    KindRange{187, 187, Group::app},       KindRange{196, 197, Group::app},
    KindRange{112, 117, Group::pictures},  KindRange{23, 23, Group::kernel_question},
    KindRange{192, 195, Group::kernel_question}, KindRange{203, 204, Group::kernel_question},
    KindRange{216, 216, Group::kernel_question}, KindRange{218, 218, Group::kernel_question},
    KindRange{30, 49, Group::chat_feed},   KindRange{125, 125, Group::chat_feed},
    KindRange{134, 137, Group::chat_feed}, KindRange{50, 57, Group::vesk_figure},
    KindRange{60, 68, Group::vesk_figure}, KindRange{73, 77, Group::vesk_figure},
    KindRange{72, 72, Group::protected_screen}, KindRange{80, 84, Group::protected_screen},
    KindRange{219, 226, Group::protected_panel}, KindRange{119, 123, Group::chat_file},
    KindRange{138, 139, Group::chat_file}, KindRange{145, 145, Group::chat_file},
    KindRange{90, 93, Group::artifact},    KindRange{95, 97, Group::artifact},
    KindRange{99, 99, Group::artifact},    KindRange{101, 105, Group::artifact},
    KindRange{106, 107, Group::text_share}, KindRange{131, 131, Group::issue_media},
    KindRange{108, 109, Group::live_view}, KindRange{154, 155, Group::live_view},
    KindRange{159, 159, Group::live_view}, KindRange{171, 173, Group::live_view},
    KindRange{129, 130, Group::agent_page}, KindRange{178, 182, Group::agent_page},
    KindRange{191, 191, Group::agent_page}, KindRange{211, 215, Group::photo_drag},
    KindRange{150, 152, Group::chat_photo_film}, KindRange{166, 166, Group::file_panel},
    KindRange{160, 164, Group::camera},    KindRange{146, 149, Group::chat_search},
    KindRange{185, 186, Group::dictation}, KindRange{153, 153, Group::composer_picture},
    KindRange{176, 177, Group::chat_file_text}, KindRange{201, 201, Group::chat_file_link},
    KindRange{202, 202, Group::chat_photo_copy}, KindRange{188, 190, Group::update},
    KindRange{205, 205, Group::app_icon},  KindRange{206, 207, Group::viewed_photo_qr},
    KindRange{208, 209, Group::row_photo_qr}, KindRange{210, 210, Group::share_received},
};

// Kind 12's arguments: an item whose first byte is a text head is a text,
// every other item a 64-bit float holding a whole number below 2^53.
Result<NativeArgument> read_native_argument(Reader& reader) {
  const auto first = reader.peek();
  if (first && (*first >> 5) == 3) {
    TAVRIN_TRY_ASSIGN(const std::string_view text, reader.read_text());
    return NativeArgument(std::string(text));
  }
  const std::uint64_t offset = reader.offset();
  TAVRIN_TRY_ASSIGN(const double value, reader.read_f64());
  constexpr double kTwoTo53 = 9007199254740992.0;
  if (!std::isfinite(value) || value - std::trunc(value) != 0.0 || std::fabs(value) >= kTwoTo53) {
    return malformed(offset, cbor::phrase::kWholeNumber);
  }
  return NativeArgument(static_cast<std::int64_t>(value));
}

using Decoded = Result<std::optional<ToCore::Case>>;

Result<WindowButtons> read_window_buttons(Reader& reader) {
  WindowButtons buttons;
  TAVRIN_TRY_ASSIGN(auto keys, cbor::read_record(reader, [&](std::uint64_t key) -> Result<cbor::KeyRead> {
    switch (key) {
      case 0: {
        TAVRIN_TRY_ASSIGN(buttons.centre_line, reader.read_f64());
        return cbor::KeyRead::read;
      }
      case 1: {
        TAVRIN_TRY_ASSIGN(buttons.trailing_edge, reader.read_f64());
        return cbor::KeyRead::read;
      }
      default:
        return cbor::KeyRead::unknown;
    }
  }));
  TAVRIN_TRY(keys.require(0, "window buttons with a centre line"));
  TAVRIN_TRY(keys.require(1, "window buttons with a trailing edge"));
  return buttons;
}

// The window number and command of kinds 9 and 10.
template <class Message>
Decoded read_window_command_message(Reader& reader, Places& places) {
  Message message;
  TAVRIN_TRY_ASSIGN(message.window, places.read(reader, &Reader::read_unsigned));
  TAVRIN_TRY_ASSIGN(message.command, places.read(reader, read_window_command));
  return ToCore::Case(message);
}

Decoded decode_app(std::uint64_t kind, Reader& reader, Places& places) {
  switch (kind) {
    case 1: {
      TAVRIN_TRY(places.take());
      TAVRIN_TRY_ASSIGN(Launch launch, decode_launch(reader));
      return ToCore::Case(std::move(launch));
    }
    case 2: {
      WindowOpened opened;
      TAVRIN_TRY_ASSIGN(opened.window, places.read(reader, &Reader::read_unsigned));
      TAVRIN_TRY_ASSIGN(opened.os_window, places.read(reader, &Reader::read_unsigned));
      TAVRIN_TRY_ASSIGN(opened.metrics, places.read(reader, read_window_metrics));
      return ToCore::Case(std::move(opened));
    }
    case 3: {
      WindowMetrics metrics;
      TAVRIN_TRY_ASSIGN(metrics.window, places.read(reader, &Reader::read_unsigned));
      TAVRIN_TRY_ASSIGN(metrics.metrics, places.read(reader, read_window_metrics));
      return ToCore::Case(std::move(metrics));
    }
    case 5: {
      TAVRIN_TRY_ASSIGN(const std::uint64_t window, places.read(reader, &Reader::read_unsigned));
      return ToCore::Case(WindowClosed{window});
    }
    case 9:
      return read_window_command_message<WindowCommandPressed>(reader, places);
    case 10:
      return read_window_command_message<WindowCommandAvailable>(reader, places);
    case 11: {
      DefaultAction asked;
      TAVRIN_TRY_ASSIGN(asked.window, places.read(reader, &Reader::read_unsigned));
      TAVRIN_TRY_ASSIGN(asked.instance, places.read_optional(reader, &Reader::read_unsigned));
      return ToCore::Case(asked);
    }
    case 187: {
      TAVRIN_TRY_ASSIGN(const std::uint64_t window, places.read(reader, &Reader::read_unsigned));
      return ToCore::Case(WindowTabTitles{window});
    }
    case 196: {
      PaneWidthDrag drag;
      TAVRIN_TRY_ASSIGN(drag.window, places.read(reader, &Reader::read_unsigned));
      TAVRIN_TRY_ASSIGN(drag.width, places.read(reader, &Reader::read_f64));
      TAVRIN_TRY_ASSIGN(drag.ended, places.read(reader, &Reader::read_bool));
      return ToCore::Case(drag);
    }
    case 6: {
      TAVRIN_TRY(places.take());
      TAVRIN_TRY_ASSIGN(const AppActivity activity,
                        cbor::read_enum(reader, "an app activity", cbor::cases_below<AppActivity>(2)));
      return ToCore::Case(AppActivityChanged{activity});
    }
    case 8:
      return ToCore::Case(UserInput{});
    case 12: {
      NativeText text;
      TAVRIN_TRY_ASSIGN(const std::string_view key, places.read(reader, &Reader::read_text));
      text.key = std::string(key);
      TAVRIN_TRY(places.take());
      TAVRIN_TRY_ASSIGN(text.arguments, cbor::read_list(reader, read_native_argument));
      return ToCore::Case(std::move(text));
    }
    case 14: {
      TAVRIN_TRY_ASSIGN(const std::string_view fault, places.read(reader, &Reader::read_text));
      return ToCore::Case(DrawingFault{std::string(fault)});
    }
    default:
      if (is_instance_report_kind(kind)) {
        TAVRIN_TRY_ASSIGN(InstanceReport report, read_instance_report(kind, reader, places));
        return ToCore::Case(std::move(report));
      }
      return decode_app_kinds(kind, reader, places);
  }
}

// The typed readers of the feature groups; a kind they do not read decodes
// untyped.
Decoded decode_feature(std::uint64_t kind, Reader& reader, Places& places) {
  TAVRIN_TRY_ASSIGN(std::optional<FeatureMessage> feature, read_feature_message(kind, reader, places));
  if (!feature) return std::optional<ToCore::Case>();
  return std::optional<ToCore::Case>(std::move(*feature));
}

Decoded decode_pictures(std::uint64_t kind, Reader& reader, Places& places) {
  switch (kind) {
    case 112: {
      TAVRIN_TRY_ASSIGN(const std::uint32_t side, places.read(reader, &Reader::read_u32));
      return ToCore::Case(ImagePixelSide{side});
    }
    case 113:
      return ToCore::Case(PictureSideBound{});
    default:
      return decode_feature(kind, reader, places);
  }
}

Result<interpreter::placement::Size> read_placement_size(Reader& reader) {
  TAVRIN_TRY_ASSIGN(const cbor::Container array, reader.enter_array());
  Places places(array.head_offset, array.count);
  interpreter::placement::Size size;
  TAVRIN_TRY_ASSIGN(size.width, places.read(reader, &Reader::read_length));
  TAVRIN_TRY_ASSIGN(size.height, places.read(reader, &Reader::read_length));
  TAVRIN_TRY(places.skip_rest(reader));
  reader.leave();
  return size;
}

Result<interpreter::placement::ModalCardBounds> read_modal_card_bounds(Reader& reader) {
  TAVRIN_TRY_ASSIGN(const interpreter::placement::Size size, read_placement_size(reader));
  return interpreter::placement::ModalCardBounds{size.width, size.height};
}

// [0, length] = Natural; [1] = Fills (none).
Result<interpreter::placement::ModalCardBody> read_modal_card_body(Reader& reader) {
  using Body = interpreter::placement::ModalCardBody;
  return cbor::read_union(reader, "a case of the modal body", cbor::UnknownCaseAt::case_number,
                          [&](std::uint64_t number, Places& fields) -> Result<std::optional<Body>> {
                            if (number == 1) return std::optional<Body>(Body());
                            if (number != 0) return std::optional<Body>();
                            TAVRIN_TRY_ASSIGN(const double height, fields.read(reader, &Reader::read_length));
                            return std::optional<Body>(Body(height));
                          });
}

// [0, frame width] = Bounded; [1] = Unbounded (none).
Result<std::optional<double>> read_proposed_frame_width(Reader& reader) {
  using Width = std::optional<double>;
  return cbor::read_union(reader, "a case of the proposed frame width", cbor::UnknownCaseAt::case_number,
                          [&](std::uint64_t number, Places& fields) -> Result<std::optional<Width>> {
                            if (number == 1) return std::optional<Width>(Width());
                            if (number != 0) return std::optional<Width>();
                            TAVRIN_TRY_ASSIGN(const double width, fields.read(reader, &Reader::read_length));
                            return std::optional<Width>(Width(width));
                          });
}

// A map of the column's numbers under keys 0 to 6; higher keys are skipped.
Result<interpreter::placement::ColumnNumbers> read_column_numbers(Reader& reader) {
  interpreter::placement::ColumnNumbers numbers;
  std::optional<double>* slots[] = {&numbers.gap,         &numbers.min_gap,          &numbers.bottom_inset,
                                    &numbers.top_limit,   &numbers.narrow_top_limit, &numbers.side_clearance,
                                    &numbers.center_offset};
  TAVRIN_TRY_ASSIGN(const cbor::RecordKeys keys,
                    cbor::read_record(reader, [&](std::uint64_t key) -> Result<cbor::KeyRead> {
                      if (key > 6) return cbor::KeyRead::unknown;
                      TAVRIN_TRY_ASSIGN(const double value, reader.read_finite());
                      *slots[key] = value;
                      return cbor::KeyRead::read;
                    }));
  (void)keys;
  return numbers;
}

// The places the two centred-column questions share after their first one.
template <class Question>
Result<void> read_column_parts(Question& question, Reader& reader, Places& places) {
  TAVRIN_TRY_ASSIGN(question.header, places.read_optional(reader, read_placement_size));
  TAVRIN_TRY_ASSIGN(question.content, places.read(reader, read_placement_size));
  TAVRIN_TRY_ASSIGN(question.footer, places.read_optional(reader, read_placement_size));
  TAVRIN_TRY_ASSIGN(question.numbers, places.read(reader, read_column_numbers));
  TAVRIN_TRY_ASSIGN(question.column_height, places.read_optional(reader, &Reader::read_f64));
  return {};
}

Decoded decode_kernel_question(std::uint64_t kind, Reader& reader, Places& places) {
  switch (kind) {
    case 23: {
      ModalCardPlacement question;
      TAVRIN_TRY_ASSIGN(question.bounds, places.read(reader, read_modal_card_bounds));
      TAVRIN_TRY_ASSIGN(question.head, places.read_optional(reader, &Reader::read_length));
      TAVRIN_TRY_ASSIGN(question.body, places.read(reader, read_modal_card_body));
      TAVRIN_TRY_ASSIGN(question.foot, places.read_optional(reader, &Reader::read_length));
      return ToCore::Case(question);
    }
    case 194: {
      CenteredColumnPartFrames question;
      TAVRIN_TRY_ASSIGN(question.frame, places.read(reader, read_placement_size));
      TAVRIN_TRY(read_column_parts(question, reader, places));
      return ToCore::Case(question);
    }
    case 195: {
      CenteredColumnPartFittingHeight question;
      TAVRIN_TRY_ASSIGN(question.frame_width, places.read(reader, read_proposed_frame_width));
      TAVRIN_TRY(read_column_parts(question, reader, places));
      return ToCore::Case(question);
    }
    case 203:
      return ToCore::Case(ChatReactionPalette{});
    case 204:
      return ToCore::Case(RunningVersion{});
    default:
      break;
  }
  return decode_feature(kind, reader, places);
}

Decoded decode_update(std::uint64_t kind, Reader& reader, Places& places) {
  switch (kind) {
    case 188:
      return ToCore::Case(UpdateCheck{});
    case 189: {
      UpdateInstall install;
      TAVRIN_TRY(places.take());
      TAVRIN_TRY_ASSIGN(install.after, cbor::read_enum(reader, "a case of what follows an install",
                                                       cbor::cases_below<UpdateAfterInstall>(2)));
      TAVRIN_TRY(places.take());
      TAVRIN_TRY_ASSIGN(install.by, cbor::read_enum(reader, "a case of who asked for an install",
                                                    cbor::cases_below<UpdateInstallBy>(2)));
      return ToCore::Case(install);
    }
    case 190:
      return ToCore::Case(UpdateLater{});
    default:
      return std::optional<ToCore::Case>();
  }
}

// The typed readers of a group; a kind of the group they do not read yet
// decodes untyped.
Decoded decode_group(Group group, std::uint64_t kind, Reader& reader, Places& places) {
  switch (group) {
    case Group::app:
      return decode_app(kind, reader, places);
    case Group::pictures:
      return decode_pictures(kind, reader, places);
    case Group::kernel_question:
      return decode_kernel_question(kind, reader, places);
    case Group::update:
      return decode_update(kind, reader, places);
    default:
      break;
  }
  return decode_feature(kind, reader, places);
}

}  // namespace

Result<WindowMetricsReport> read_window_metrics(Reader& reader) {
  WindowMetricsReport metrics;
  TAVRIN_TRY_ASSIGN(auto keys, cbor::read_record(reader, [&](std::uint64_t key) -> Result<cbor::KeyRead> {
    switch (key) {
      case 0: {
        TAVRIN_TRY_ASSIGN(metrics.width, reader.read_f64());
        return cbor::KeyRead::read;
      }
      case 1: {
        TAVRIN_TRY_ASSIGN(metrics.height, reader.read_f64());
        return cbor::KeyRead::read;
      }
      case 2: {
        TAVRIN_TRY_ASSIGN(metrics.title_band, reader.read_f64());
        return cbor::KeyRead::read;
      }
      case 3: {
        TAVRIN_TRY_ASSIGN(metrics.buttons, read_window_buttons(reader));
        return cbor::KeyRead::read;
      }
      default:
        return cbor::KeyRead::unknown;
    }
  }));
  TAVRIN_TRY(keys.require(0, "window metrics with a width"));
  TAVRIN_TRY(keys.require(1, "window metrics with a height"));
  return metrics;
}

Result<WindowCommand> read_window_command(Reader& reader) {
  return cbor::read_union(
      reader, "a window command", cbor::UnknownCaseAt::case_number,
      [&](std::uint64_t number, Places& places) -> Result<std::optional<WindowCommand>> {
        if (number > 7) return std::optional<WindowCommand>();
        WindowCommand command{static_cast<WindowCommandCase>(number), 0};
        if (command.command == WindowCommandCase::tab) {
          TAVRIN_TRY_ASSIGN(command.index, places.read(reader, &Reader::read_u32));
        }
        return std::optional<WindowCommand>(command);
      });
}

std::optional<Group> group_of_kind(std::uint64_t kind) {
  if (kind == 0 || kind > kLastKind) return std::nullopt;
  for (const KindRange& range : kKindRanges) {
    if (kind >= range.first && kind <= range.last) return range.group;
  }
  return std::nullopt;
}

std::string_view group_name(Group group) {
  static constexpr std::array<std::string_view, 28> kNames = {
      "app",           "pictures",        "kernel_question", "chat_feed",
      "vesk_figure",   "protected",       "protected_panel", "chat_file",
      "artifact",      "text_share",      "issue_media",     "live_view",
      "agent_page",    "photo_drag",      "chat_photo_film", "file_panel",
      "camera",        "chat_search",     "dictation",       "composer_picture",
      "chat_file_text", "chat_file_link", "chat_photo_copy", "update",
      "app_icon",      "viewed_photo_qr", "row_photo_qr",    "share_received",
  };
  return kNames[static_cast<std::size_t>(group)];
}

bool is_pure_question(std::uint64_t kind) {
  switch (kind) {
    case 23: case 192: case 193: case 194: case 195: case 203: case 204: case 216: case 218:
    case 112: case 113: case 67: case 129:
      return true;
    default:
      return false;
  }
}

Result<ToCore> read_message(Reader& reader) {
  TAVRIN_TRY_ASSIGN(const cbor::Container body, reader.enter_array());
  if (body.count == 0) return malformed(body.head_offset, cbor::phrase::kEveryPlace);
  TAVRIN_TRY_ASSIGN(const cbor::Head kind,
                    reader.read_head_of(HeadKind::unsigned_integer, cbor::phrase::kUnsigned));
  const std::optional<Group> group = group_of_kind(kind.argument);
  if (!group) return tl::unexpected<Error>(UnknownKind{kind.argument});
  Places places(body.head_offset, body.count - 1);
  TAVRIN_TRY_ASSIGN(std::optional<ToCore::Case> typed, decode_group(*group, kind.argument, reader, places));
  TAVRIN_TRY(places.skip_rest(reader));
  reader.leave();
  if (!typed) return ToCore(kind.argument, UntypedMessage{*group});
  return ToCore(kind.argument, *std::move(typed));
}

Result<ToCore> read_envelope(Reader& reader, std::uint64_t expected_form) {
  TAVRIN_TRY_ASSIGN(const cbor::Container envelope, reader.enter_array());
  if (envelope.count == 0) {
    return malformed(envelope.head_offset, "an envelope that starts with the format version");
  }
  TAVRIN_TRY_ASSIGN(const cbor::Head version,
                    reader.read_head_of(HeadKind::unsigned_integer, cbor::phrase::kUnsigned));
  if (version.argument != kFormatVersion) {
    return tl::unexpected<Error>(UnsupportedVersion{version.argument});
  }
  if (envelope.count != 3) {
    return malformed(envelope.head_offset, "an envelope of version, form and body");
  }
  TAVRIN_TRY_ASSIGN(const cbor::Head form,
                    reader.read_head_of(HeadKind::unsigned_integer, cbor::phrase::kUnsigned));
  if (form.argument != expected_form) return malformed(form.offset, "the form this function carries");
  TAVRIN_TRY_ASSIGN(ToCore message, read_message(reader));
  reader.leave();
  return message;
}

Result<ToCore> decode_message(std::span<const std::uint8_t> bytes) {
  Reader reader(bytes);
  TAVRIN_TRY_ASSIGN(ToCore message, read_envelope(reader, 0));
  if (!reader.at_end()) return tl::unexpected<Error>(TrailingBytes{reader.offset()});
  return message;
}

}  // namespace tavrin::drawing_wire
