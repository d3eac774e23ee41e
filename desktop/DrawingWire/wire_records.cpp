#include "desktop/DrawingWire/wire_records.h"

#include <cmath>

namespace tavrin::desktop::drawing_wire::decode {
namespace {

using R = DrawingWireReader;

// Reads a case number as an unsigned integer; refuses numbers above `last`.
using read::case_number;

}  // namespace

AlertConfirmation alert_confirmation(R& reader) {
  auto record = DrawingWireRecord::read(reader);
  std::optional<std::string> fields[4];
  while (auto key = record.try_read_key(reader)) {
    if (*key <= 3) {
      fields[*key] = reader.read_text();
    } else {
      reader.skip();
    }
  }
  const auto at = record.start();
  return {read::required(fields[0], at, "a confirmation with its title"),
          read::required(fields[1], at, "a confirmation with its message"),
          read::required(fields[2], at, "a confirmation with its confirm label"),
          read::required(fields[3], at, "a confirmation with its cancel label")};
}

AlertNotice alert_notice(R& reader) {
  auto record = DrawingWireRecord::read(reader);
  std::optional<std::string> title, dismiss, message;
  while (auto key = record.try_read_key(reader)) {
    switch (*key) {
      case 0: title = reader.read_text(); break;
      case 1: dismiss = reader.read_text(); break;
      case 2: message = reader.read_text(); break;
      default: reader.skip();
    }
  }
  const auto at = record.start();
  AlertNotice notice;
  notice.title = read::required(title, at, "a notice with its title");
  notice.dismiss_label = read::required(dismiss, at, "a notice with its dismiss label");
  notice.message = std::move(message);
  return notice;
}

AppIconPicture app_icon_picture(R& reader) {
  return read::places(reader, [](DrawingWirePlaces& p, R& r) -> AppIconPicture {
    p.next(r);
    const std::uint64_t which = case_number(r, 1, "a case of the app icon's picture");
    p.next(r);
    if (which == 1) {
      AppIconAsset asset;
      read::places(r, [&](DrawingWirePlaces& q, R& rr) {
        q.next(rr);
        asset.name = rr.read_text();
        q.next(rr);
        asset.side = read::unsigned32(rr);
        return 0;
      });
      return asset;
    }
    const std::int32_t square = r.position();
    AppIconPixels pixels;
    read::places(r, [&](DrawingWirePlaces& q, R& rr) {
      q.next(rr);
      pixels.side = read::unsigned32(rr);
      q.next(rr);
      pixels.bytes = read::owned_bytes(rr);
      return 0;
    });
    // 4 * side * side fits 64 bits for every 32-bit side.
    const std::uint64_t side = pixels.side;
    if (pixels.bytes.size() != 4 * side * side) {
      throw R::malformed(square, "a square of pixels: 4 bytes for each of side times side pixels");
    }
    return pixels;
  });
}

AppLockControls app_lock_controls(R& reader) {
  static constexpr AppLockControls kByWire[] = {
      AppLockControls::Offered,     AppLockControls::Asking,     AppLockControls::Unavailable,
      AppLockControls::Failed,      AppLockControls::SigningOut, AppLockControls::ForcedUnavailable};
  return kByWire[case_number(reader, 5, "a case of the controls of the app lock's cover")];
}

AppLockCover app_lock_cover(R& reader) {
  return read::places(reader, [](DrawingWirePlaces& p, R& r) -> AppLockCover {
    p.next(r);
    if (case_number(r, 1, "a case of the cover of the app lock") == 0) return AppLockLifted{};
    p.next(r);
    return AppLockStanding{app_lock_controls(r)};
  });
}

ClockFormat clock_format(R& reader) {
  auto record = DrawingWireRecord::read(reader);
  std::optional<ClockKind> kind;
  ClockFormat format;
  while (auto key = record.try_read_key(reader)) {
    switch (*key) {
      case 0: kind = static_cast<ClockKind>(case_number(reader, 2, "a case of a clock's kind")); break;
      case 1: format.style = static_cast<ClockStyle>(case_number(reader, 3, "a case of a clock's style")); break;
      case 2: format.bare_seconds = reader.read_bool(); break;
      case 3: format.anchor = reader.read_float(); break;
      case 4: format.prefix = reader.read_text(); break;
      case 5: format.suffix = reader.read_text(); break;
      default: reader.skip();
    }
  }
  format.kind = read::required(kind, record.start(), "a clock's declaration with its kind");
  return format;
}

std::int64_t moment(R& reader) {
  const std::int32_t at = reader.position();
  const double v = reader.read_float();
  if (!std::isfinite(v) || std::trunc(v) != v || !(v > -9007199254740992.0 && v < 9007199254740992.0)) {
    throw R::malformed(at, "a moment as a whole number of milliseconds");
  }
  return static_cast<std::int64_t>(v);
}

ClockText clock_text(R& reader) {
  return read::places(reader, [](DrawingWirePlaces& p, R& r) {
    p.next(r);
    ClockLine line = read::places(r, [](DrawingWirePlaces& q, R& rr) -> ClockLine {
      q.next(rr);
      if (case_number(rr, 1, "a case of a clock text's line") == 0) {
        q.next(rr);
        return ClockLineFlowing{rr.read_text()};
      }
      ClockLineFixedWidth fixed;
      q.next(rr);
      fixed.fixed = rr.read_text();
      q.next(rr);
      fixed.rest = rr.read_text();
      return fixed;
    });
    p.next(r);
    std::optional<std::int64_t> at;
    if (!r.try_read_null()) at = moment(r);
    return ClockText{std::move(line), at};
  });
}

LinkOutcome link_outcome(R& reader) {
  return read::places(reader, [](DrawingWirePlaces& p, R& r) -> LinkOutcome {
    p.next(r);
    if (case_number(r, 1, "a case of the link outcome") == 0) return WebAuthenticationReturn{};
    p.next(r);
    return read::places(r, [](DrawingWirePlaces& q, R& rr) {
      q.next(rr);
      LinkReceipt receipt;
      receipt.which = static_cast<LinkReceiptCase>(case_number(rr, 3, "a case of the link receipt"));
      if (receipt.which == LinkReceiptCase::NotOpened) {
        q.next(rr);
        receipt.env = static_cast<LinkEnv>(case_number(rr, 2, "the env of a link"));
      }
      return receipt;
    });
  });
}

RegionRefused region_error(R& reader) {
  return read::places(reader, [](DrawingWirePlaces& p, R& r) {
    p.next(r);
    case_number(r, 0, "a case of the region report's error");
    RegionRefused refused;
    p.next(r);
    refused.measure = static_cast<RegionMeasure>(case_number(r, 1, "a measure of a region"));
    p.next(r);
    refused.reason = r.read_text();
    return refused;
  });
}

RegionReport region_report(R& reader) {
  return read::places(reader, [](DrawingWirePlaces& p, R& r) -> RegionReport {
    p.next(r);
    const auto which = case_number(r, 1, "a case of the region report");
    p.next(r);
    if (which == 0) return RegionRead{r.read_bool()};
    return region_error(r);
  });
}

std::optional<std::uint32_t> optional_caret(R& reader) {
  if (reader.try_read_null()) return std::nullopt;
  return read::unsigned32(reader);
}

AppearanceMode appearance_mode(R& reader) {
  return static_cast<AppearanceMode>(case_number(reader, 2, "a case of the app's appearance mode"));
}

CaptureMount capture_mount(R& reader) {
  auto record = DrawingWireRecord::read(reader);
  CaptureMount mount;
  while (auto key = record.try_read_key(reader)) {
    switch (*key) {
      case 0: mount.first_texts = read::texts(reader); break;
      case 1: mount.second_texts = read::texts(reader); break;
      case 2: mount.number = read::unsigned64(reader); break;
      default: reader.skip();
    }
  }
  return mount;
}

std::pair<double, double> window_content_size(R& reader) {
  return read::places(reader, [](DrawingWirePlaces& p, R& r) {
    p.next(r);
    const double width = r.read_float();
    p.next(r);
    return std::pair<double, double>(width, r.read_float());
  });
}

FrameRegistryError frame_registry_error(R& reader) {
  return read::places(reader, [](DrawingWirePlaces& p, R& r) {
    p.next(r);
    FrameRegistryError error;
    error.which = static_cast<FrameRegistryErrorCase>(
        case_number(r, 3, "a case of the frame registry's error"));
    switch (error.which) {
      case FrameRegistryErrorCase::ReleaseBuild: break;
      case FrameRegistryErrorCase::Unreadable:
        p.next(r);
        error.source = r.read_text();
        p.next(r);
        error.reason = r.read_text();
        break;
      case FrameRegistryErrorCase::Malformed:
        p.next(r);
        error.reason = r.read_text();
        break;
      case FrameRegistryErrorCase::UnknownFrame:
        p.next(r);
        error.frame = r.read_text();
        break;
    }
    return error;
  });
}

CaptureNeed capture_need(R& reader) {
  return read::places(reader, [](DrawingWirePlaces& p, R& r) {
    p.next(r);
    const std::int32_t at = r.position();
    const std::uint64_t n = read::unsigned64(r);
    using C = CaptureNeedCase;
    static constexpr C kByWire[] = {C::ScreenData,      C::ChatRows,        C::NativeHost,
                                    C::ProtectedScreen, C::UnknownHost,     C::UnknownSurface,
                                    C::DrawerRootEntry, C::EmbeddingScreen, C::ScrollPosition,
                                    C::FrameOption,     C::MiniAppAnswers,  C::ArtifactFailure};
    if (n < 2 || n > 13) throw R::malformed(at, "a case of what a capture frame waits for");
    CaptureNeed need;
    need.which = kByWire[n - 2];
    const int texts = need.which == C::UnknownSurface                                   ? 2
                      : (need.which == C::UnknownHost || need.which == C::FrameOption ||
                         need.which == C::ArtifactFailure)                              ? 1
                                                                                        : 0;
    if (texts >= 1) {
      p.next(r);
      need.first = r.read_text();
    }
    if (texts == 2) {
      p.next(r);
      need.second = r.read_text();
    }
    return need;
  });
}

CaptureStartError capture_start_error(R& reader) {
  return read::places(reader, [](DrawingWirePlaces& p, R& r) {
    p.next(r);
    CaptureStartError error;
    error.which =
        static_cast<CaptureStartErrorCase>(case_number(r, 5, "a case of the capture start's error"));
    if (error.which == CaptureStartErrorCase::Refused) {
      p.next(r);
      error.needs = read::list<CaptureNeed>(r, capture_need);
    } else if (error.which != CaptureStartErrorCase::ReleaseBuild) {
      p.next(r);
      error.reason = r.read_text();
    }
    return error;
  });
}

GestureOutcome gesture_outcome(R& reader) {
  return read::places(reader, [](DrawingWirePlaces& p, R& r) -> GestureOutcome {
    p.next(r);
    if (case_number(r, 1, "a case of the gesture outcome") == 0) return GestureTaken{};
    p.next(r);
    return GestureRefused{read::places(r, [](DrawingWirePlaces& q, R& rr) -> GestureReportError {
      q.next(rr);
      if (case_number(rr, 1, "a case of the gesture report's error") == 1) return GestureItemTakesNoInput{};
      GestureNotALength error;
      q.next(rr);
      error.measure = read::case_of<GestureMeasure>(rr, 2, "a measure of a gesture sample");
      error.text = q.read_text(rr);
      return error;
    })};
  });
}

}  // namespace tavrin::desktop::drawing_wire::decode
