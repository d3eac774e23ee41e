#pragma once

// The companion figure: the desktop's messages that open, update, point at,
// draw live and close a figure, and the readers of the core's answers about
// how a figure is presented, its still image, the end of its live drawing and
// the graphics device handed to the compositor.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "desktop/DrawingWire/to_core_writer.h"
#include "desktop/DrawingWire/wire_records.h"

namespace tavrin::desktop::drawing_wire {

enum class VeskFraming : std::uint8_t { Portrait, Stage, Icon };
enum class VeskMode : std::uint8_t { Still, Idle, Interactive };

// What the desktop asks the core to render; sizes compare NaN equal to NaN.
struct VeskFigureTraits {
  std::string glyph, name, material, color, voice, activity;
  float size = 0;
  std::optional<float> canvas_size;
  VeskFraming framing{};
  VeskMode mode{};
  bool operator==(const VeskFigureTraits& o) const;
};

enum class VeskPresentationKind : std::uint8_t { Unassigned, Still, Live };
enum class VeskPresentationTransition : std::uint8_t { None, Reveal, GlyphSwap };
struct VeskPresentation {
  VeskPresentationKind kind{};
  VeskPresentationTransition transition{};
  std::uint64_t revision = 0;
  bool operator==(const VeskPresentation&) const = default;
};
struct VeskStillImage {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> pixels;  // four bytes for every pixel
  bool operator==(const VeskStillImage&) const = default;
};
struct VeskDeviceHandOver {
  std::uint64_t device = 0;  // never 0
  std::uint64_t opening = 0;
  bool operator==(const VeskDeviceHandOver&) const = default;
};
struct VeskLiveEnded {
  bool operator==(const VeskLiveEnded&) const = default;
};

// A point in, or the size of, the figure's drawn frame.
struct VeskPair {
  float first = 0, second = 0;
};

namespace decode {
VeskPresentation vesk_presentation(DrawingWireReader& reader);
VeskStillImage vesk_still_image(DrawingWireReader& reader);
std::optional<VeskStillImage> optional_vesk_still_image(DrawingWireReader& reader);
std::optional<VeskDeviceHandOver> optional_vesk_device(DrawingWireReader& reader);
VeskLiveEnded vesk_live_ended(DrawingWireReader& reader);
}  // namespace decode

namespace answer_forms {
extern const AnswerForm<VeskPresentation> vesk_figure_presentation;               // 57
extern const AnswerForm<std::optional<VeskStillImage>> vesk_figure_still_image;   // 60
extern const AnswerForm<VeskStillImage> vesk_unassigned_image;                    // 67
extern const AnswerForm<VeskLiveEnded> vesk_live_end;                             // 75
extern const AnswerForm<std::optional<VeskDeviceHandOver>> vesk_device_for_compositor;  // 76
}  // namespace answer_forms

class VeskMessages {
 public:
  explicit VeskMessages(ToCoreWriter& writer) : writer_(writer) {}

  tl::expected<ToldMessage, ArgumentFault> open(VeskFigureNumber figure, const VeskFigureTraits& traits);    // 50
  ToldMessage close(VeskFigureNumber figure);                                                           // 51
  tl::expected<ToldMessage, ArgumentFault> update(VeskFigureNumber figure, const VeskFigureTraits& traits);  // 52
  // Kinds 53 (attached), 54 (window visible) and 55 (content visible).
  ToldMessage fact(std::uint64_t kind, VeskFigureNumber figure, bool value);
  tl::expected<ToldMessage, ArgumentFault> scale(VeskFigureNumber figure, float scale);                  // 56
  AskedMessage<VeskPresentation> presentation(VeskFigureNumber figure);                                 // 57
  AskedMessage<std::optional<VeskStillImage>> still_image(VeskFigureNumber figure);                     // 60
  tl::expected<AskedMessage<bool>, ArgumentFault> contains(VeskFigureNumber figure, VeskPair point,
                                                           VeskPair size);                               // 61
  tl::expected<ToldMessage, ArgumentFault> pointer_pressed(VeskFigureNumber figure, VeskPair point,
                                                           VeskPair size);                               // 62
  tl::expected<ToldMessage, ArgumentFault> pointer_moved(VeskFigureNumber figure, VeskPair point,
                                                         VeskPair size);                                 // 63
  ToldMessage pointer_released(VeskFigureNumber figure);                                                // 64
  ToldMessage pointer_cancelled(VeskFigureNumber figure);                                               // 65
  tl::expected<KernelQuestion<VeskStillImage>, ArgumentFault> unassigned_image(std::uint32_t side);     // 67
  tl::expected<AskedMessage<bool>, ArgumentFault> live_start(VeskFigureNumber figure, std::uint64_t surface,
                                                             std::uint32_t width, std::uint32_t height);  // 73
  ToldMessage live_resize(VeskFigureNumber figure, std::uint32_t width, std::uint32_t height);          // 74
  AskedMessage<VeskLiveEnded> live_end(VeskFigureNumber figure);                                        // 75
  AskedMessage<std::optional<VeskDeviceHandOver>> device_for_compositor();                              // 76
  ToldMessage compositor_took(std::uint64_t opening);                                                   // 77

 private:
  void begin_figure(std::uint64_t kind, std::uint64_t fields, VeskFigureNumber figure);
  tl::expected<ToldMessage, ArgumentFault> traits_message(std::uint64_t kind, VeskFigureNumber figure,
                                                        const VeskFigureTraits& traits);
  // Writes [kind, figure, point, size] after checking both pairs.
  std::optional<ArgumentFault> pointer(std::uint64_t kind, VeskFigureNumber figure, VeskPair point, VeskPair size);
  DrawingWireBuffer& out() { return writer_.buffer(); }
  std::span<const std::uint8_t> written() { return writer_.buffer().written(); }

  ToCoreWriter& writer_;
};

}  // namespace tavrin::desktop::drawing_wire
