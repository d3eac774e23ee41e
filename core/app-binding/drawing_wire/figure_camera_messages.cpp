#include "core/app-binding/drawing_wire/figure_camera_messages.h"

#include <array>
#include <string_view>
#include <utility>

namespace tavrin::drawing_wire {
namespace {

using cbor::KeyRead;
using cbor::Places;
using cbor::Reader;
using Read = Result<std::optional<FigureCameraMessage>>;

Result<VeskPoint> read_point(Reader& reader) {
  TAVRIN_TRY_ASSIGN(const cbor::Container array, reader.enter_array());
  Places places(array.head_offset, array.count);
  VeskPoint point;
  TAVRIN_TRY_ASSIGN(point.x, places.read(reader, &Reader::read_f32));
  TAVRIN_TRY_ASSIGN(point.y, places.read(reader, &Reader::read_f32));
  TAVRIN_TRY(places.skip_rest(reader));
  reader.leave();
  return point;
}

Result<std::uint64_t> read_nonzero_pointer(Reader& reader) { return reader.read_pointer(); }

Read read_figure(std::uint64_t kind, Reader& reader, Places& places) {
  VeskToCore out;
  TAVRIN_TRY_ASSIGN(out.figure, places.read(reader, &Reader::read_unsigned));
  const auto flag = [&](VeskFigureFlag::Flag which) -> Result<VeskFigureFlag> {
    TAVRIN_TRY_ASSIGN(const bool value, places.read(reader, &Reader::read_bool));
    return VeskFigureFlag{which, value};
  };
  switch (kind) {
    case 50:
    case 52: {
      TAVRIN_TRY_ASSIGN(VeskFigureTraits traits, places.read(reader, read_vesk_figure_traits));
      out.message = VeskFigureDescribed{kind == 52, std::move(traits)};
      break;
    }
    case 53: { TAVRIN_TRY_ASSIGN(out.message, flag(VeskFigureFlag::Flag::attached)); break; }
    case 54: { TAVRIN_TRY_ASSIGN(out.message, flag(VeskFigureFlag::Flag::window_visible)); break; }
    case 55: { TAVRIN_TRY_ASSIGN(out.message, flag(VeskFigureFlag::Flag::content_visible)); break; }
    case 68: { TAVRIN_TRY_ASSIGN(out.message, flag(VeskFigureFlag::Flag::held_off)); break; }
    case 56: {
      TAVRIN_TRY_ASSIGN(const float scale, places.read(reader, &Reader::read_f32));
      out.message = VeskFigureScale{scale};
      break;
    }
    case 61:
    case 62:
    case 63: {
      VeskPointer pointer;
      pointer.what = kind == 61 ? VeskPointer::Case::contains
                     : kind == 62 ? VeskPointer::Case::pressed
                                  : VeskPointer::Case::moved;
      TAVRIN_TRY_ASSIGN(pointer.point, places.read(reader, read_point));
      TAVRIN_TRY_ASSIGN(pointer.size, places.read(reader, read_point));
      out.message = pointer;
      break;
    }
    case 73: {
      VeskLiveStart start;
      TAVRIN_TRY_ASSIGN(start.surface, places.read(reader, read_nonzero_pointer));
      TAVRIN_TRY_ASSIGN(start.width, places.read(reader, &Reader::read_u32));
      TAVRIN_TRY_ASSIGN(start.height, places.read(reader, &Reader::read_u32));
      out.message = start;
      break;
    }
    case 74: {
      VeskLiveResize resize;
      TAVRIN_TRY_ASSIGN(resize.width, places.read(reader, &Reader::read_u32));
      TAVRIN_TRY_ASSIGN(resize.height, places.read(reader, &Reader::read_u32));
      out.message = resize;
      break;
    }
    default:  // 51, 57, 60, 64, 65, 66, 75
      out.message = VeskFigureAsked{static_cast<std::uint8_t>(kind)};
      break;
  }
  return std::optional<FigureCameraMessage>(std::move(out));
}

bool is_figure_kind(std::uint64_t kind) {
  return (kind >= 50 && kind <= 57) || (kind >= 60 && kind <= 66) || kind == 68 || (kind >= 73 && kind <= 75);
}

}  // namespace

Result<VeskFigureTraits> read_vesk_figure_traits(Reader& reader) {
  VeskFigureTraits traits;
  std::string* texts[] = {&traits.glyph, &traits.name, &traits.material, &traits.color, &traits.voice, &traits.activity};
  TAVRIN_TRY_ASSIGN(const cbor::RecordKeys keys, cbor::read_record(reader, [&](std::uint64_t key) -> Result<KeyRead> {
    if (key <= 5) {
      TAVRIN_TRY_ASSIGN(const std::string_view text, reader.read_text());
      *texts[key] = std::string(text);
      return KeyRead::read;
    }
    switch (key) {
      case 6: {
        TAVRIN_TRY_ASSIGN(traits.size, reader.read_f32());
        return KeyRead::read;
      }
      case 7: {
        TAVRIN_TRY_ASSIGN(traits.canvas_size, reader.read_f32());
        return KeyRead::read;
      }
      case 8: {
        TAVRIN_TRY_ASSIGN(traits.framing,
                          cbor::read_enum(reader, "a case of the vesk's framing", cbor::cases_below<std::uint8_t>(3)));
        return KeyRead::read;
      }
      case 9: {
        TAVRIN_TRY_ASSIGN(traits.mode,
                          cbor::read_enum(reader, "a case of the vesk's mode", cbor::cases_below<std::uint8_t>(3)));
        return KeyRead::read;
      }
      default:
        return KeyRead::unknown;
    }
  }));
  static constexpr std::array<std::pair<std::uint64_t, std::string_view>, 9> kRequired = {{
      {0, "a figure's props with a glyph"},
      {1, "a figure's props with a name"},
      {2, "a figure's props with a material"},
      {3, "a figure's props with a color"},
      {4, "a figure's props with a voice"},
      {5, "a figure's props with an activity"},
      {6, "a figure's props with a size"},
      {8, "a figure's props with a framing"},
      {9, "a figure's props with a mode"},
  }};
  for (const auto& [key, fault] : kRequired) TAVRIN_TRY(keys.require(key, fault));
  return traits;
}

Read read_figure_camera_message(std::uint64_t kind, Reader& reader, Places& places) {
  if (is_figure_kind(kind)) return read_figure(kind, reader, places);
  const auto number = [&]() { return places.read(reader, &Reader::read_unsigned); };
  switch (kind) {
    case 67: {
      TAVRIN_TRY_ASSIGN(const std::uint32_t side, places.read(reader, &Reader::read_u32));
      return std::optional<FigureCameraMessage>(VeskUnassignedImage{side});
    }
    case 76:
      return std::optional<FigureCameraMessage>(VeskDeviceForCompositor{});
    case 77: {
      TAVRIN_TRY_ASSIGN(const std::uint64_t device, number());
      return std::optional<FigureCameraMessage>(VeskCompositorTook{device});
    }
    case 160: {
      TAVRIN_TRY_ASSIGN(const std::uint64_t feed, number());
      return std::optional<FigureCameraMessage>(CameraComposerEntry{feed});
    }
    case 161: {
      CameraViewStood stood;
      TAVRIN_TRY_ASSIGN(stood.view, number());
      TAVRIN_TRY_ASSIGN(stood.visual, places.read(reader, read_nonzero_pointer));
      return std::optional<FigureCameraMessage>(stood);
    }
    case 162: {
      CameraViewContentVisible visible;
      TAVRIN_TRY_ASSIGN(visible.view, number());
      TAVRIN_TRY_ASSIGN(visible.visible, places.read(reader, &Reader::read_bool));
      return std::optional<FigureCameraMessage>(visible);
    }
    case 163: {
      CameraPanelPressed pressed;
      TAVRIN_TRY_ASSIGN(pressed.view, number());
      TAVRIN_TRY(places.take());
      TAVRIN_TRY_ASSIGN(pressed.control, cbor::read_enum(reader, "a case of a camera panel's control",
                                                         cbor::cases_below<std::uint8_t>(3)));
      return std::optional<FigureCameraMessage>(pressed);
    }
    case 164: {
      TAVRIN_TRY_ASSIGN(const std::uint64_t cover, number());
      return std::optional<FigureCameraMessage>(CameraScanCoverGone{cover});
    }
    default:
      return std::optional<FigureCameraMessage>();
  }
}

}  // namespace tavrin::drawing_wire
