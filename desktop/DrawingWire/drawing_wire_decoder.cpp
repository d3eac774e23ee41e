#include "desktop/DrawingWire/drawing_wire_decoder.h"

#include <algorithm>
#include <array>

namespace tavrin::desktop::drawing_wire {
namespace {

using R = DrawingWireReader;

constexpr std::array<std::uint16_t, 41> kNotToCore = {
    15,  20,  21,  22,  24,  58,  59,  69,  70,  71,  79,  85,  86,  87,  88,  89,  94,  98,  100, 124, 132,
    133, 140, 141, 142, 143, 144, 156, 157, 158, 165, 167, 168, 169, 170, 183, 184, 198, 199, 200, 217};

using read::case_number;

std::vector<std::uint8_t> copied_bytes(R& reader) { return read::owned_bytes(reader); }

AppStartError app_start_error(R& reader) {
  return read::places(reader, [](DrawingWirePlaces& p, R& r) {
    p.next(r);
    AppStartError error;
    error.which = static_cast<AppStartError::Case>(case_number(r, 4, "a case of the core start's error"));
    p.next(r);
    error.reason = r.read_text();
    return error;
  });
}

VeskLedgerError vesk_ledger_error(R& reader) {
  return read::places(reader, [](DrawingWirePlaces& p, R& r) {
    p.next(r);
    VeskLedgerError error;
    error.which = static_cast<VeskLedgerError::Case>(case_number(r, 1, "a case of the vesk ledger's error"));
    p.next(r);
    error.source = r.read_text();
    if (error.which == VeskLedgerError::Case::Malformed) {
      p.next(r);
      error.reason = r.read_text();
    }
    return error;
  });
}

StartRefusal start_refusal(R& reader) {
  return read::places(reader, [](DrawingWirePlaces& p, R& r) -> StartRefusal {
    p.next(r);
    const auto which = case_number(r, 4, "a case of the start's refusal");
    p.next(r);
    switch (which) {
      case 0: return app_start_error(r);
      case 1: return vesk_ledger_error(r);
      case 2: return decode::frame_registry_error(r);
      case 3: return decode::capture_start_error(r);
      default: return NativeStartRefusal{r.read_text()};
    }
  });
}

}  // namespace

namespace schema {
bool is_kind_to_core(std::uint64_t kind) {
  if (kind < 1 || kind > 226) return false;
  return std::find(kNotToCore.begin(), kNotToCore.end(), kind) == kNotToCore.end();
}
}  // namespace schema

namespace decode {

ToDrawing message(R& reader) {
  return read::places(reader, [](DrawingWirePlaces& p, R& r) -> ToDrawing {
    const std::uint64_t kind = p.read_unsigned(r);
    auto window = [&] {
      p.next(r);
      return WindowId{read::unsigned64(r)};
    };
    switch (kind) {
      case 1: {
        to_drawing::Render render;
        render.window = window();
        p.next(r);
        render.instance = ScreenInstanceNumber{read::unsigned64(r)};
        p.next(r);
        render.tree = copied_bytes(r);
        return render;
      }
      case 2: {
        to_drawing::WindowChange change;
        change.window = window();
        p.next(r);
        change.change = copied_bytes(r);
        return change;
      }
      case 3: {
        to_drawing::InstanceGone gone;
        gone.window = window();
        p.next(r);
        gone.instance = ScreenInstanceNumber{read::unsigned64(r)};
        return gone;
      }
      case 5: return to_drawing::AccountEnded{};
      case 15: {
        to_drawing::AlertConfirmation alert;
        p.next(r);
        alert.request = AlertRequestId{read::unsigned64(r)};
        alert.window = window();
        p.next(r);
        alert.confirmation = alert_confirmation(r);
        return alert;
      }
      case 16: {
        to_drawing::AlertNotice alert;
        alert.window = window();
        p.next(r);
        alert.notice = alert_notice(r);
        return alert;
      }
      case 26: p.next(r); return to_drawing::AppLockCoverChanged{app_lock_cover(r)};
      case 30: p.next(r); return to_drawing::VeskFigureChanged{VeskFigureNumber{read::unsigned64(r)}};
      case 31: return to_drawing::VeskCompositorBehind{};
      case 50: {
        to_drawing::CaptureMounted mounted;
        mounted.window = window();
        p.next(r);
        mounted.mount = capture_mount(r);
        return mounted;
      }
      case 51: {
        to_drawing::CaptureWindowVisibility visibility;
        visibility.window = window();
        p.next(r);
        visibility.visible = r.read_bool();
        return visibility;
      }
      case 25: {
        to_drawing::TextShare share;
        share.share = p.read_unsigned(r);
        p.next(r);
        share.origin = chat_file_origin(r);
        share.text = p.read_text(r);
        return share;
      }
      case 27: {
        to_drawing::IssueMediaPick pick;
        pick.pick = p.read_unsigned(r);
        pick.window = window();
        p.next(r);
        const std::int32_t at = r.position();
        const std::uint64_t limit = read::unsigned64(r);
        if (limit == 0 || limit > 255) throw R::malformed(at, "a limit of 1 to 255 files");
        pick.limit = static_cast<std::uint8_t>(limit);
        return pick;
      }
      case 55: {
        to_drawing::PreviewHolderStand stand;
        stand.holder = p.read_unsigned(r);
        p.next(r);
        stand.config = web_view_config(r);
        p.next(r);
        stand.size = read::places(r, [](DrawingWirePlaces& q, R& rr) {
          q.next(rr);
          const std::uint32_t first = read::unsigned32(rr);
          q.next(rr);
          return std::pair<std::uint32_t, std::uint32_t>(first, read::unsigned32(rr));
        });
        return stand;
      }
      case 62: {
        to_drawing::AgentPagePictureAnswered answered;
        answered.pictures = AgentPagePicturesNumber{p.read_unsigned(r)};
        p.next(r);
        answered.place = page_picture_place(r);
        p.next(r);
        answered.answer = page_picture_answer(r);
        return answered;
      }
      case 57: case 58: case 59: case 60: return to_drawing::LiveView{live_view_message(kind, p, r)};
      case 40: case 41: case 42: case 43: case 44: case 45: case 69:
        return to_drawing::Artifact{artifact_message(kind, p, r)};
      case 52: case 53: case 54: return to_drawing::Camera{camera_message(kind, p, r)};
      case 61: return to_drawing::AnswerLinkReceived{};
      case 20: case 21: case 48: case 65: case 78: return to_drawing::Chat{chat_message(kind, p, r)};
      case 22: case 23: case 24: case 29: case 77: return to_drawing::ChatFile{chat_file_message(kind, p, r)};
      case 4: case 13: case 14: return to_drawing::Protected{protected_message(kind, p, r)};
      case 80: case 81: case 82: case 83: return to_drawing::ProtectedPanel{protected_panel_message(kind, p, r)};
      case 66: case 67: case 68: case 84: return to_drawing::Updater{updater_message(kind, p, r)};
      case 75: p.next(r); return to_drawing::WindowAppearance{appearance_mode(r)};
      case 76: {
        p.next(r);
        to_drawing::AppIcon icon;
        if (!r.try_read_null()) icon.picture = app_icon_picture(r);
        return icon;
      }
      case 79: {
        to_drawing::ChatPhotoDragStaged staged;
        p.next(r);
        staged.drag = ChatPhotoDragId{read::unsigned64(r)};
        p.next(r);
        staged.staged = r.read_bool();
        return staged;
      }
      default: throw DrawingWireException(UnknownKind{kind});
    }
  });
}

StartOutcome start_outcome(R& reader) {
  return read::places(reader, [](DrawingWirePlaces& p, R& r) -> StartOutcome {
    p.next(r);
    const auto which = case_number(r, 1, "a case of the start's outcome");
    if (which == 1) {
      p.next(r);
      return Refused{start_refusal(r)};
    }
    Started started;
    p.next(r);
    started.handle = read::unsigned64(r);
    p.next(r);
    if (!r.try_read_null()) started.window_content_size = window_content_size(r);
    p.next(r);
    started.duration = read::milliseconds(read::unsigned64(r));
    return started;
  });
}

bool flag(R& reader) { return reader.read_bool(); }
std::vector<std::string> texts(R& reader) { return read::texts(reader); }
std::optional<std::string> optional_text(R& reader) { return read::optional_text(reader); }

}  // namespace decode

namespace detail {

DrawingWirePlaces open_batch(R& reader) {
  const std::uint64_t count = reader.enter_array();
  if (count == 0) throw R::malformed(0, "an envelope that starts with the format version");
  const std::uint64_t version = read::unsigned64(reader);
  if (version != 3) throw DrawingWireException(UnsupportedVersion{version});
  if (count != 3) throw R::malformed(0, "an envelope of version, form and body");
  const std::int32_t form_at = reader.position();
  if (read::unsigned64(reader) != 1) throw R::malformed(form_at, "the form this function carries");
  DrawingWirePlaces body = DrawingWirePlaces::read(reader);
  body.next(reader);
  return body;
}

DrawingWirePlaces open_answer(R& reader, std::uint64_t kind) {
  const std::int32_t slot = reader.position();
  if (reader.try_read_null()) throw R::malformed(slot, "the answer of the message that was sent");
  DrawingWirePlaces answer = DrawingWirePlaces::read(reader);
  const std::int32_t kind_at = reader.position();
  const std::uint64_t got = answer.read_unsigned(reader);
  if (got != kind) {
    if (schema::is_kind_to_core(got)) throw R::malformed(kind_at, "the answer of the message that was sent");
    throw DrawingWireException(UnknownKind{got});
  }
  answer.next(reader);
  return answer;
}

std::vector<ToDrawing> close_batch(R& reader, DrawingWirePlaces& body) {
  body.next(reader);
  auto list = read::list<ToDrawing>(reader, decode::message);
  body.close(reader);
  reader.leave();  // the envelope
  reader.finish();
  return list;
}

void close_pure_answer(R& reader, DrawingWirePlaces& body) {
  body.next(reader);
  const std::int32_t at = reader.position();
  if (reader.enter_array() != 0) throw R::malformed(at, "no message: the answer of a pure question carries none");
  reader.leave();
  body.close(reader);
  reader.leave();
  reader.finish();
}

}  // namespace detail

Decoded<std::vector<ToDrawing>> DrawingWireDecoder::messages(std::span<const std::uint8_t> bytes) {
  try {
    DrawingWireReader reader(bytes);
    DrawingWirePlaces body = detail::open_batch(reader);
    if (!reader.try_read_null()) {
      DrawingWirePlaces answer = DrawingWirePlaces::read(reader);
      const std::int32_t kind_at = reader.position();
      const std::uint64_t kind = answer.read_unsigned(reader);
      if (schema::is_kind_to_core(kind)) {
        throw R::malformed(kind_at, "no answer: the call sent no message that has one");
      }
      throw DrawingWireException(UnknownKind{kind});
    }
    return detail::close_batch(reader, body);
  } catch (const DrawingWireException& e) {
    return tl::unexpected(e.fault());
  }
}

}  // namespace tavrin::desktop::drawing_wire
