#include "desktop/DrawingWire/camera.h"

#include <array>
#include <optional>

namespace tavrin::desktop::drawing_wire {
namespace decode {
namespace {

using R = DrawingWireReader;
using P = DrawingWirePlaces;

// A record of four required texts under keys 0 to 3, checked in key order.
std::array<std::string, 4> four_texts(R& reader, const std::array<const char*, 4>& sentences) {
  auto record = DrawingWireRecord::read(reader);
  std::optional<std::string> texts[4];
  while (auto key = record.try_read_key(reader)) {
    if (*key <= 3) {
      texts[*key] = reader.read_text();
    } else {
      reader.skip();
    }
  }
  std::array<std::string, 4> out;
  for (std::size_t i = 0; i < 4; ++i) out[i] = read::required(std::move(texts[i]), record.start(), sentences[i]);
  return out;
}

}  // namespace

ChatRoomCameraLabels camera_labels(R& reader) {
  auto t = four_texts(reader, {"a camera panel's labels with the close control's",
                                  "a camera panel's labels with the shutter's",
                                  "a camera panel's labels with the switch control's",
                                  "a camera panel's labels with the sentence of no camera"});
  return {std::move(t[0]), std::move(t[1]), std::move(t[2]), std::move(t[3])};
}

FriendQrScanLabels scan_labels(R& reader) {
  auto t = four_texts(reader, {"a scan cover's labels with the title", "a scan cover's labels with the guide",
                                  "a scan cover's labels with the sentence of no camera",
                                  "a scan cover's labels with the close control's"});
  return {std::move(t[0]), std::move(t[1]), std::move(t[2]), std::move(t[3])};
}

CameraViewState camera_view_state(R& reader) {
  return read::places(reader, [](P& p, R& r) -> CameraViewState {
    p.next(r);
    switch (read::case_number(r, 3, "a case of a camera view's state")) {
      case 0: return camera_view_state::Dark{};
      case 1: p.next(r); return camera_view_state::Live{r.read_bool()};
      case 2: return camera_view_state::Unavailable{};
      default: return camera_view_state::Down{};
    }
  });
}

CameraToDrawing camera_message(std::uint64_t kind, P& p, R& r) {
  const CameraViewNumber view{p.read_unsigned(r)};
  switch (kind) {
    case 52: {
      camera::Panel m{view, {}, {}};
      m.feed = ChatFeedId{p.read_unsigned(r)};
      p.next(r);
      m.labels = camera_labels(r);
      return m;
    }
    case 53: {
      p.next(r);
      return camera::ViewState{view, camera_view_state(r)};
    }
    case 54: {
      camera::ScanCover m{view, {}, {}};
      p.next(r);
      m.origin = chat_file_origin(r);
      p.next(r);
      m.labels = scan_labels(r);
      return m;
    }
    default: throw DrawingWireException(UnknownKind{kind});
  }
}

}  // namespace decode
}  // namespace tavrin::desktop::drawing_wire
