#include "desktop/DrawingWire/updater.h"

namespace tavrin::desktop::drawing_wire {
namespace decode {
namespace {

using R = DrawingWireReader;
using P = DrawingWirePlaces;

// The core's `update_offer` record: key 0 the version, key 1 the build, key 2
// the notes. The build is checked first.
UpdateOffer offer(R& reader) {
  auto record = DrawingWireRecord::read(reader);
  std::optional<std::string> build, version;
  UpdateOffer out;
  while (auto key = record.try_read_key(reader)) {
    switch (*key) {
      case 0: version = reader.read_text(); break;
      case 1: build = reader.read_text(); break;
      case 2: out.texts = read::texts(reader); break;
      default: reader.skip();
    }
  }
  out.build = read::required(std::move(build), record.start(), "the key BUILD of `update_offer`");
  out.version = read::required(std::move(version), record.start(), "the key VERSION of `update_offer`");
  return out;
}

UpdateWindowProgress progress(R& reader) {
  return read::places(reader, [](P& p, R& r) -> UpdateWindowProgress {
    p.next(r);
    switch (read::case_number(r, 2, "a case of the update window's progress")) {
      case 0: return update_progress::None{};
      case 1: return update_progress::Running{};
      default: {
        update_progress::Received received;
        received.received = p.read_unsigned(r);
        received.total = p.read_unsigned(r);
        received.label = p.read_text(r);
        return received;
      }
    }
  });
}

UpdateWindowButton button(R& reader) {
  auto record = DrawingWireRecord::read(reader);
  std::optional<UpdateWindowCommand> command;
  std::optional<std::string> caption;
  while (auto key = record.try_read_key(reader)) {
    switch (*key) {
      case 0: command = read::case_of<UpdateWindowCommand>(reader, 3, "a command of an update window's button"); break;
      case 1: caption = reader.read_text(); break;
      default: reader.skip();
    }
  }
  UpdateWindowButton out;
  out.command = read::required(command, record.start(), "the key COMMAND of `update_window_button`");
  out.caption = read::required(std::move(caption), record.start(), "the key CAPTION of `update_window_button`");
  return out;
}

}  // namespace

UpdateState update_state(R& reader) {
  return read::places(reader, [](P& p, R& r) -> UpdateState {
    namespace s = update_state;
    p.next(r);
    const auto which = read::case_number(r, 7, "a case of the updater's state");
    if (which <= 2) {
      if (which == 0) return s::Idle{};
      if (which == 1) return s::Checking{};
      return s::UpToDate{};
    }
    if (which == 7) return s::Failed{p.read_text(r)};
    p.next(r);
    UpdateOffer o = offer(r);
    switch (which) {
      case 3: return s::Offered{std::move(o)};
      case 4: {
        s::Fetching fetching{std::move(o), 0, 0};
        fetching.received = p.read_unsigned(r);
        fetching.total = p.read_unsigned(r);
        return fetching;
      }
      case 5: {
        p.next(r);
        return s::Staged{std::move(o), r.read_bool()};
      }
      default: return s::Installing{std::move(o)};
    }
  });
}

UpdateWindowContent update_window_content(R& reader) {
  auto record = DrawingWireRecord::read(reader);
  std::optional<std::string> headline, command_title;
  std::optional<UpdateWindowProgress> bar;
  UpdateWindowContent out;
  while (auto key = record.try_read_key(reader)) {
    switch (*key) {
      case 0: headline = reader.read_text(); break;
      case 1: out.first_text = reader.read_text(); break;
      case 2: out.second_text = reader.read_text(); break;
      case 3: out.third_text = reader.read_text(); break;
      case 4: out.lines = read::texts(reader); break;
      case 5: bar = progress(reader); break;
      case 6: out.plain_buttons = read::list<UpdateWindowButton>(reader, button); break;
      case 7: out.required_buttons = read::list<UpdateWindowButton>(reader, button); break;
      case 8: out.text = reader.read_text(); break;
      case 9: command_title = reader.read_text(); break;
      default: reader.skip();
    }
  }
  const auto at = record.start();
  out.headline = read::required(std::move(headline), at, "the key HEADLINE of `update_window_content`");
  out.progress = read::required(std::move(bar), at, "the key PROGRESS of `update_window_content`");
  out.command_title = read::required(std::move(command_title), at, "the key COMMAND_TITLE of `update_window_content`");
  return out;
}

UpdaterToDrawing updater_message(std::uint64_t kind, P& p, R& r) {
  switch (kind) {
    case 66: {
      updater::StateChanged m;
      p.next(r);
      m.state = update_state(r);
      p.next(r);
      m.content = update_window_content(r);
      return m;
    }
    case 67: return updater::End{};
    case 68: return updater::Required{};
    case 84: return updater::Opened{};
    default: throw DrawingWireException(UnknownKind{kind});
  }
}

UpdateInstallStart install_start(R& reader) {
  return read::case_of<UpdateInstallStart>(reader, 3, "a case of an install's start");
}

}  // namespace decode
}  // namespace tavrin::desktop::drawing_wire
