#include "core/app-binding/drawing_wire/feature_drawing.h"

#include "core/app-binding/drawing_wire/internal/wire_writing.h"
#include "core/base/panic.h"

namespace tavrin::drawing_wire {
namespace {

namespace out_cbor = render::wire::cbor;
using Output = out_cbor::Output;
using Record = out_cbor::RenderRecordWriter;
using wire::case_head;

struct KindOf {
  std::uint64_t operator()(const ProtectedRender&) const { return 4; }
  std::uint64_t operator()(const ProtectedPresent& m) const { return m.dismiss ? 14 : 13; }
  std::uint64_t operator()(const ProtectedPanelPresent&) const { return 80; }
  std::uint64_t operator()(const ProtectedPanelShow&) const { return 81; }
  std::uint64_t operator()(const ProtectedPanelSignal& m) const { return m.dismiss ? 83 : 82; }
  std::uint64_t operator()(const TextShare&) const { return 25; }
  std::uint64_t operator()(const IssueMediaPick&) const { return 27; }
  std::uint64_t operator()(const ArtifactCreate&) const { return 40; }
  std::uint64_t operator()(const ArtifactCommand&) const { return 41; }
  std::uint64_t operator()(const ArtifactCover&) const { return 42; }
  std::uint64_t operator()(const ArtifactShare&) const { return 43; }
  std::uint64_t operator()(const ArtifactAnswer&) const { return 44; }
  std::uint64_t operator()(const ArtifactKey&) const { return 45; }
  std::uint64_t operator()(const ArtifactTopZone&) const { return 69; }
  std::uint64_t operator()(const PreviewHolderStand&) const { return 55; }
  std::uint64_t operator()(const CameraPanel&) const { return 52; }
  std::uint64_t operator()(const CameraViewState&) const { return 53; }
  std::uint64_t operator()(const CameraScanCover&) const { return 54; }
  std::uint64_t operator()(const LiveViewCreate&) const { return 57; }
  std::uint64_t operator()(const LiveViewPlace&) const { return 58; }
  std::uint64_t operator()(const LiveViewDisplace&) const { return 59; }
  std::uint64_t operator()(const LiveViewCommand&) const { return 60; }
  std::uint64_t operator()(const AgentPagePictureAnswered&) const { return 62; }
  std::uint64_t operator()(const UpdaterStateChanged&) const { return 66; }
  std::uint64_t operator()(const UpdaterSignal& m) const { return m.kind; }
};

void write_config(Output& out, const WebViewConfig& config) {
  Record record = Record::begin(out);
  out_cbor::write_text(record.key(0), config.scheme);
  out_cbor::write_text(record.key(1), config.host_url);
  out_cbor::write_text(record.key(2), config.host_world);
  out_cbor::write_text(record.key(3), config.message_handler);
  out_cbor::write_text(record.key(4), config.host_script);
  if (!config.scripts.empty()) wire::texts(record.key(5), config.scripts);
  record.optional_text(6, config.further_script);
  Output& rules = record.key(7);
  wire::tuple(rules, config.content_rules.first, config.content_rules.second);
  record.finish();
}

void write_run_command(Output& out, const RunCommand& command) {
  switch (command.command) {
    case 0:
      case_head(out, 0, 0);
      return;
    case 1:
    case 2:
    case 4:
      case_head(out, 1, command.command);
      out_cbor::write_text(out, command.text);
      return;
    case 3:
    case 5:
      case_head(out, 1, command.command);
      out_cbor::write_uint(out, command.number);
      return;
    case 6:
      case_head(out, 2, 6);
      out_cbor::write_uint(out, command.number);
      out_cbor::write_text(out, command.text);
      return;
    default:
      TAVRIN_CHECK(command.command == 7);
      TAVRIN_CHECK(command.number <= UINT32_MAX);
      case_head(out, 2, 7);
      out_cbor::write_uint(out, command.number);
      out_cbor::write_uint(out, command.second);
      return;
  }
}

void write_remote_command(Output& out, const RemoteCommand& command) {
  switch (command.command) {
    case 0:
    case 1:
      case_head(out, 1, command.command);
      out_cbor::write_text(out, command.text);
      return;
    case 2:
      case_head(out, 2, 2);
      out_cbor::write_uint(out, command.number);
      out_cbor::write_text(out, command.text);
      return;
    case 3:
      case_head(out, 2, 3);
      out_cbor::write_f64(out, command.x);
      out_cbor::write_f64(out, command.y);
      return;
    case 4:
    case 5:
      case_head(out, 1, command.command);
      out_cbor::write_bool(out, command.flag);
      return;
    default:
      TAVRIN_CHECK(command.command <= 7);
      case_head(out, 0, command.command);
      return;
  }
}

void write_offer(Output& out, const UpdateOffer& offer) {
  Record record = Record::begin(out);
  out_cbor::write_text(record.key(0), offer.version);
  out_cbor::write_text(record.key(1), offer.build);
  if (!offer.notes.empty()) wire::texts(record.key(2), offer.notes);
  record.finish();
}

void write_updater_state(Output& out, const UpdaterState& state) {
  const auto number = static_cast<std::uint8_t>(state.state);
  switch (state.state) {
    case UpdaterState::Case::idle:
    case UpdaterState::Case::checking:
    case UpdaterState::Case::up_to_date:
      case_head(out, 0, number);
      return;
    case UpdaterState::Case::downloading:
    case UpdaterState::Case::installing:
      case_head(out, 1, number);
      write_offer(out, state.offer);
      return;
    case UpdaterState::Case::downloading_sized:
      case_head(out, 3, number);
      write_offer(out, state.offer);
      out_cbor::write_uint(out, state.received);
      out_cbor::write_uint(out, state.total);
      return;
    case UpdaterState::Case::staged:
      case_head(out, 2, number);
      write_offer(out, state.offer);
      out_cbor::write_bool(out, state.install_only);
      return;
    case UpdaterState::Case::failed:
      case_head(out, 1, number);
      out_cbor::write_text(out, state.cause);
      return;
  }
}

void write_buttons(Record& record, std::uint64_t key, const std::vector<UpdateWindowButton>& buttons) {
  if (buttons.empty()) return;
  Output& out = record.key(key);
  out_cbor::write_array_head(out, buttons.size());
  for (const UpdateWindowButton& button : buttons) {
    Record entry = Record::begin(out);
    out_cbor::write_uint(entry.key(0), static_cast<std::uint8_t>(button.command));
    out_cbor::write_text(entry.key(1), button.caption);
    entry.finish();
  }
}

void write_content(Output& out, const UpdateWindowContent& content) {
  Record record = Record::begin(out);
  out_cbor::write_text(record.key(0), content.headline);
  record.optional_text(1, content.first_line);
  record.optional_text(2, content.second_line);
  record.optional_text(3, content.third_line);
  if (!content.lines.empty()) wire::texts(record.key(4), content.lines);
  Output& progress = record.key(5);
  switch (content.progress.bar) {
    case UpdateProgress::Case::none:
    case UpdateProgress::Case::running:
      case_head(progress, 0, static_cast<std::uint8_t>(content.progress.bar));
      break;
    case UpdateProgress::Case::measured:
      case_head(progress, 3, 2);
      out_cbor::write_uint(progress, content.progress.done);
      out_cbor::write_uint(progress, content.progress.total);
      out_cbor::write_text(progress, content.progress.label);
      break;
  }
  write_buttons(record, 6, content.buttons);
  write_buttons(record, 7, content.other_buttons);
  record.optional_text(8, content.further_text);
  out_cbor::write_text(record.key(9), content.command_title);
  record.finish();
}

struct Encode {
  Output& out;
  void operator()(const ProtectedRender& m) const { wire::message(out, 4, m.screen, m.tree); }
  void operator()(const ProtectedPresent& m) const { wire::message(out, m.dismiss ? 14 : 13, m.screen); }
  void operator()(const ProtectedPanelPresent& m) const {
    case_head(out, 6, 80);
    out_cbor::write_uint(out, m.panel);
    out_cbor::write_text(out, m.place);
    if (m.host_window) {
      out_cbor::write_uint(out, *m.host_window);
    } else {
      out_cbor::write_null(out);
    }
    out_cbor::write_f64(out, m.number);
    wire::texts(out, m.first);
    wire::texts(out, m.second);
  }
  void operator()(const ProtectedPanelShow& m) const {
    TAVRIN_CHECK(m.showing <= 2);
    wire::message(out, 81, m.panel, m.showing);
  }
  void operator()(const ProtectedPanelSignal& m) const { wire::message(out, m.dismiss ? 83 : 82, m.panel); }
  void operator()(const TextShare& m) const { wire::message(out, 25, m.share, m.origin, m.text); }
  void operator()(const IssueMediaPick& m) const {
    TAVRIN_CHECK(m.limit >= 1);
    wire::message(out, 27, m.pick, m.window, m.limit);
  }
  void operator()(const ArtifactCreate& m) const {
    case_head(out, 3, 40);
    wire::places(out, m.artifact, m.run);
    write_config(out, m.config);
  }
  void operator()(const ArtifactCommand& m) const {
    case_head(out, 2, 41);
    out_cbor::write_uint(out, m.run);
    write_run_command(out, m.command);
  }
  void operator()(const ArtifactCover& m) const {
    TAVRIN_CHECK(m.cover <= 2);
    wire::message(out, 42, m.artifact, m.cover);
  }
  void operator()(const ArtifactShare& m) const { wire::message(out, 43, m.artifact, m.share, m.text); }
  void operator()(const ArtifactAnswer& m) const {
    case_head(out, 3, 44);
    out_cbor::write_uint(out, m.run);
    out_cbor::write_uint(out, m.serve);
    if (!m.response) {
      case_head(out, 0, 1);
      return;
    }
    case_head(out, 3, 0);
    out_cbor::write_uint(out, m.response->status);
    out_cbor::write_array_head(out, m.response->headers.size());
    for (const auto& [name, value] : m.response->headers) {
      wire::tuple(out, name, value);
    }
    out_cbor::write_bytes(out, m.response->body);
  }
  void operator()(const ArtifactKey& m) const {
    TAVRIN_CHECK(m.key <= 2);
    wire::message(out, 45, m.run, m.key);
  }
  void operator()(const ArtifactTopZone& m) const { wire::message(out, 69, m.artifact, m.top_zone); }
  void operator()(const PreviewHolderStand& m) const {
    case_head(out, 3, 55);
    out_cbor::write_uint(out, m.run);
    write_config(out, m.config);
    wire::tuple(out, m.width, m.height);
  }
  void operator()(const CameraPanel& m) const {
    case_head(out, 3, 52);
    out_cbor::write_uint(out, m.view);
    out_cbor::write_uint(out, m.feed);
    wire::text_record(out, {m.close_label, m.shutter_label, m.switch_label, m.no_camera});
  }
  void operator()(const CameraViewState& m) const {
    case_head(out, 2, 53);
    out_cbor::write_uint(out, m.view);
    switch (m.state) {
      case 0:
      case 1:
        wire::message(out, 1, m.state == 1);
        return;
      case 2: case_head(out, 0, 0); return;
      case 4: case_head(out, 0, 2); return;
      default:
        TAVRIN_CHECK(m.state == 5);
        case_head(out, 0, 3);
        return;
    }
  }
  void operator()(const CameraScanCover& m) const {
    case_head(out, 3, 54);
    wire::places(out, m.view, m.origin);
    wire::text_record(out, {m.title, m.guide, m.no_camera, m.close_label});
  }
  void operator()(const LiveViewCreate& m) const {
    case_head(out, 2, 57);
    out_cbor::write_uint(out, m.view);
    wire::text_record(out, {m.host_world, m.document_end_script, m.document_start_page_script});
  }
  void operator()(const LiveViewPlace& m) const { wire::message(out, 58, m.view, m.instance, m.node); }
  void operator()(const LiveViewDisplace& m) const { wire::message(out, 59, m.view); }
  void operator()(const LiveViewCommand& m) const {
    case_head(out, 2, 60);
    out_cbor::write_uint(out, m.view);
    write_remote_command(out, m.command);
  }
  void operator()(const AgentPagePictureAnswered& m) const {
    TAVRIN_CHECK(m.answer <= 1);
    case_head(out, 3, 62);
    out_cbor::write_uint(out, m.pictures);
    Record record = Record::begin(out);
    out_cbor::write_uint(record.key(0), m.block);
    if (m.item) out_cbor::write_uint(record.key(1), *m.item);
    record.finish();
    out_cbor::write_uint(out, m.answer);
  }
  void operator()(const UpdaterStateChanged& m) const {
    case_head(out, 2, 66);
    write_updater_state(out, m.state);
    write_content(out, m.content);
  }
  void operator()(const UpdaterSignal& m) const {
    TAVRIN_CHECK(m.kind == 67 || m.kind == 68 || m.kind == 84);
    case_head(out, 0, m.kind);
  }
};

}  // namespace

std::uint64_t FeatureDrawing::kind() const { return std::visit(KindOf{}, message); }

void encode_message(const FeatureDrawing& m, Output& out) { std::visit(Encode{out}, m.message); }

}  // namespace tavrin::drawing_wire
