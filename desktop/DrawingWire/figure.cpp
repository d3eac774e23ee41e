#include "desktop/DrawingWire/figure.h"

#include <cmath>

namespace tavrin::desktop::drawing_wire {

bool VeskFigureTraits::operator==(const VeskFigureTraits& o) const {
  auto same = [](float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); };
  const bool canvas = canvas_size.has_value() == o.canvas_size.has_value() &&
                      (!canvas_size || same(*canvas_size, *o.canvas_size));
  return glyph == o.glyph && name == o.name && material == o.material && color == o.color && voice == o.voice &&
         activity == o.activity && same(size, o.size) && canvas && framing == o.framing && mode == o.mode;
}

namespace decode {

using R = DrawingWireReader;
using P = DrawingWirePlaces;

VeskPresentation vesk_presentation(R& reader) {
  return read::places(reader, [](P& p, R& r) {
    VeskPresentation out;
    p.next(r);
    out.kind = read::case_of<VeskPresentationKind>(r, 2, "a case of what a figure shows");
    p.next(r);
    out.transition = read::case_of<VeskPresentationTransition>(r, 2, "a case of a figure's transition");
    out.revision = p.read_unsigned(r);
    return out;
  });
}

VeskStillImage vesk_still_image(R& reader) {
  const std::int32_t at = reader.position();
  VeskStillImage image = read::places(reader, [](P& p, R& r) {
    VeskStillImage out;
    p.next(r);
    out.width = read::unsigned32(r);
    p.next(r);
    out.height = read::unsigned32(r);
    p.next(r);
    out.pixels = read::owned_bytes(r);
    return out;
  });
  // Exactly width x height x 4 bytes, checked by division so no product can overflow.
  const std::size_t n = image.pixels.size();
  const bool fits = (image.width == 0 || image.height == 0)
                        ? n == 0
                        : n % 4 == 0 && (n / 4) % image.width == 0 && (n / 4) / image.width == image.height;
  if (!fits) throw R::malformed(at, "an image with four bytes for every pixel of its size");
  return image;
}

std::optional<VeskStillImage> optional_vesk_still_image(R& reader) {
  if (reader.try_read_null()) return std::nullopt;
  return vesk_still_image(reader);
}

std::optional<VeskDeviceHandOver> optional_vesk_device(R& reader) {
  if (reader.try_read_null()) return std::nullopt;
  return read::places(reader, [](P& p, R& r) {
    VeskDeviceHandOver out;
    p.next(r);
    const std::int32_t at = r.position();
    out.device = read::unsigned64(r);
    if (out.device == 0) throw R::malformed(at, "the value of a pointer, which is not zero");
    out.opening = p.read_unsigned(r);
    return out;
  });
}

VeskLiveEnded vesk_live_ended(R& reader) {
  return read::places(reader, [](P&, R&) { return VeskLiveEnded{}; });
}

}  // namespace decode

namespace answer_forms {
const AnswerForm<VeskPresentation> vesk_figure_presentation{57, decode::vesk_presentation};
const AnswerForm<std::optional<VeskStillImage>> vesk_figure_still_image{60, decode::optional_vesk_still_image};
const AnswerForm<VeskStillImage> vesk_unassigned_image{67, decode::vesk_still_image};
const AnswerForm<VeskLiveEnded> vesk_live_end{75, decode::vesk_live_ended};
const AnswerForm<std::optional<VeskDeviceHandOver>> vesk_device_for_compositor{76, decode::optional_vesk_device};
}  // namespace answer_forms

namespace {

constexpr const char* kFinite = "A number of a figure is finite.";

bool finite(float v) { return std::isfinite(v); }

}  // namespace

void VeskMessages::begin_figure(std::uint64_t kind, std::uint64_t fields, VeskFigureNumber figure) {
  writer_.begin(kind, fields);
  out().head(0x00, figure.raw_value);
}

tl::expected<ToldMessage, ArgumentFault> VeskMessages::traits_message(std::uint64_t kind, VeskFigureNumber figure,
                                                                    const VeskFigureTraits& traits) {
  if (!finite(traits.size) || (traits.canvas_size && !finite(*traits.canvas_size))) {
    return tl::unexpected(ArgumentFault{"traits", kFinite});
  }
  if (traits.framing > VeskFraming::Icon || traits.mode > VeskMode::Interactive) {
    return tl::unexpected(ArgumentFault{"traits", "An enumeration of a figure holds one of its cases."});
  }
  begin_figure(kind, 2, figure);
  out().head(0xA0, traits.canvas_size ? 10 : 9);
  const std::string* texts[] = {&traits.glyph, &traits.name, &traits.material, &traits.color, &traits.voice, &traits.activity};
  std::uint64_t key = 0;
  for (const auto* t : texts) {
    out().head(0x00, key++);
    out().text(*t);
  }
  out().head(0x00, 6);
  out().float64(traits.size);
  if (traits.canvas_size) {
    out().head(0x00, 7);
    out().float64(*traits.canvas_size);
  }
  out().head(0x00, 8);
  out().head(0x00, static_cast<std::uint64_t>(traits.framing));
  out().head(0x00, 9);
  out().head(0x00, static_cast<std::uint64_t>(traits.mode));
  return ToldMessage{written()};
}

tl::expected<ToldMessage, ArgumentFault> VeskMessages::open(VeskFigureNumber figure, const VeskFigureTraits& traits) {
  return traits_message(50, figure, traits);
}

tl::expected<ToldMessage, ArgumentFault> VeskMessages::update(VeskFigureNumber figure, const VeskFigureTraits& traits) {
  return traits_message(52, figure, traits);
}

ToldMessage VeskMessages::close(VeskFigureNumber figure) {
  begin_figure(51, 1, figure);
  return {written()};
}

ToldMessage VeskMessages::fact(std::uint64_t kind, VeskFigureNumber figure, bool value) {
  if (kind < 53 || kind > 55) program_fault("VeskMessages::fact", "kind " + std::to_string(kind) + " is no fact");
  begin_figure(kind, 2, figure);
  out().boolean(value);
  return {written()};
}

tl::expected<ToldMessage, ArgumentFault> VeskMessages::scale(VeskFigureNumber figure, float scale) {
  if (!finite(scale)) return tl::unexpected(ArgumentFault{"scale", kFinite});
  begin_figure(56, 2, figure);
  out().float64(scale);
  return ToldMessage{written()};
}

AskedMessage<VeskPresentation> VeskMessages::presentation(VeskFigureNumber figure) {
  begin_figure(57, 1, figure);
  return {answer_forms::vesk_figure_presentation, written()};
}

AskedMessage<std::optional<VeskStillImage>> VeskMessages::still_image(VeskFigureNumber figure) {
  begin_figure(60, 1, figure);
  return {answer_forms::vesk_figure_still_image, written()};
}

std::optional<ArgumentFault> VeskMessages::pointer(std::uint64_t kind, VeskFigureNumber figure, VeskPair point,
                                                   VeskPair size) {
  if (!finite(point.first) || !finite(point.second)) return ArgumentFault{"point", kFinite};
  if (!finite(size.first) || !finite(size.second)) return ArgumentFault{"size", kFinite};
  begin_figure(kind, 3, figure);
  for (const auto& pair : {point, size}) {
    out().head(0x80, 2);
    out().float64(pair.first);
    out().float64(pair.second);
  }
  return std::nullopt;
}

tl::expected<AskedMessage<bool>, ArgumentFault> VeskMessages::contains(VeskFigureNumber figure, VeskPair point,
                                                                       VeskPair size) {
  if (auto fault = pointer(61, figure, point, size)) return tl::unexpected(*fault);
  return AskedMessage<bool>{answer_forms::flag(61), written()};
}

tl::expected<ToldMessage, ArgumentFault> VeskMessages::pointer_pressed(VeskFigureNumber figure, VeskPair point,
                                                                       VeskPair size) {
  if (auto fault = pointer(62, figure, point, size)) return tl::unexpected(*fault);
  return ToldMessage{written()};
}

tl::expected<ToldMessage, ArgumentFault> VeskMessages::pointer_moved(VeskFigureNumber figure, VeskPair point,
                                                                     VeskPair size) {
  if (auto fault = pointer(63, figure, point, size)) return tl::unexpected(*fault);
  return ToldMessage{written()};
}

ToldMessage VeskMessages::pointer_released(VeskFigureNumber figure) {
  begin_figure(64, 1, figure);
  return {written()};
}

ToldMessage VeskMessages::pointer_cancelled(VeskFigureNumber figure) {
  begin_figure(65, 1, figure);
  return {written()};
}

tl::expected<KernelQuestion<VeskStillImage>, ArgumentFault> VeskMessages::unassigned_image(std::uint32_t side) {
  if (side == 0) return tl::unexpected(ArgumentFault{"side", "The side of a figure's image is above 0."});
  writer_.begin(67, 1);
  out().head(0x00, side);
  return KernelQuestion<VeskStillImage>{answer_forms::vesk_unassigned_image, written()};
}

tl::expected<AskedMessage<bool>, ArgumentFault> VeskMessages::live_start(VeskFigureNumber figure,
                                                                         std::uint64_t surface, std::uint32_t width,
                                                                         std::uint32_t height) {
  if (surface == 0) return tl::unexpected(ArgumentFault{"surface", "A surface handle is never 0."});
  begin_figure(73, 4, figure);
  out().head(0x00, surface);
  out().head(0x00, width);
  out().head(0x00, height);
  return AskedMessage<bool>{answer_forms::flag(73), written()};
}

ToldMessage VeskMessages::live_resize(VeskFigureNumber figure, std::uint32_t width, std::uint32_t height) {
  begin_figure(74, 3, figure);
  out().head(0x00, width);
  out().head(0x00, height);
  return {written()};
}

AskedMessage<VeskLiveEnded> VeskMessages::live_end(VeskFigureNumber figure) {
  begin_figure(75, 1, figure);
  return {answer_forms::vesk_live_end, written()};
}

AskedMessage<std::optional<VeskDeviceHandOver>> VeskMessages::device_for_compositor() {
  writer_.begin(76, 0);
  return {answer_forms::vesk_device_for_compositor, written()};
}

ToldMessage VeskMessages::compositor_took(std::uint64_t opening) {
  writer_.begin(77, 1);
  out().head(0x00, opening);
  return {written()};
}

}  // namespace tavrin::desktop::drawing_wire
