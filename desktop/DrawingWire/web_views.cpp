#include "desktop/DrawingWire/web_views.h"

namespace tavrin::desktop::drawing_wire {
namespace decode {
namespace {

using R = DrawingWireReader;
using P = DrawingWirePlaces;

// A case number read at the head of its tuple; a number beyond `last` is
// refused at the tuple's array head, not at the number.
std::uint64_t tuple_case(P& p, R& r, std::uint64_t last, const char* sentence) {
  const std::uint64_t n = p.read_unsigned(r);
  if (n > last) throw R::malformed(p.start(), sentence);
  return n;
}

std::string text_at(P& p, R& r) { return p.read_text(r); }

WebViewContentRules content_rules(R& reader) {
  return read::places(reader, [](P& p, R& r) {
    WebViewContentRules rules;
    rules.identifier = text_at(p, r);
    rules.encoded = text_at(p, r);
    return rules;
  });
}

WebViewResponseHeader response_header(R& reader) {
  return read::places(reader, [](P& p, R& r) {
    WebViewResponseHeader header;
    header.name = text_at(p, r);
    header.value = text_at(p, r);
    return header;
  });
}

}  // namespace

WebViewConfig web_view_config(R& reader) {
  auto record = DrawingWireRecord::read(reader);
  std::optional<std::string> texts[5];
  std::optional<WebViewContentRules> rules;
  WebViewConfig config;
  while (auto key = record.try_read_key(reader)) {
    switch (*key) {
      case 0: case 1: case 2: case 3: case 4: texts[*key] = reader.read_text(); break;
      case 5: config.document_scripts = read::texts(reader); break;
      case 6: config.host_world_script = reader.read_text(); break;
      case 7: rules = content_rules(reader); break;
      default: reader.skip();
    }
  }
  const auto at = record.start();
  config.scheme = read::required(std::move(texts[0]), at, "the key SCHEME of `web_view_config`");
  config.host_url = read::required(std::move(texts[1]), at, "the key HOST_URL of `web_view_config`");
  config.host_world = read::required(std::move(texts[2]), at, "the key HOST_WORLD of `web_view_config`");
  config.message_handler = read::required(std::move(texts[3]), at, "the key MESSAGE_HANDLER of `web_view_config`");
  config.host_script = read::required(std::move(texts[4]), at, "the key HOST_SCRIPT of `web_view_config`");
  config.content_rules = read::required(std::move(rules), at, "the key CONTENT_RULES of `web_view_config`");
  return config;
}

WebViewCommand web_view_command(R& reader) {
  return read::places(reader, [](P& p, R& r) -> WebViewCommand {
    namespace c = web_view_command;
    switch (tuple_case(p, r, 7, "a case of the run command")) {
      case 0: return c::Load{};
      case 1: return c::Evaluate{text_at(p, r)};
      case 2: return c::AwaitFrame{text_at(p, r)};
      case 3:
        p.next(r);
        return c::Destroy{read::case_number(r, 1, "a case of the page at the end") == 1};
      case 4: return c::Pause{text_at(p, r)};
      case 5:
        p.next(r);
        return c::SetPlayback{static_cast<std::uint8_t>(read::case_number(r, 1, "a case of the playback"))};
      case 6: {
        c::Ask ask;
        ask.ask = p.read_unsigned(r);
        ask.script = text_at(p, r);
        return ask;
      }
      default: {
        c::Snapshot snapshot;
        p.next(r);
        snapshot.width = read::unsigned32(r);
        p.next(r);
        snapshot.height = read::unsigned32(r);
        return snapshot;
      }
    }
  });
}

WebViewSchemeAnswer scheme_answer(R& reader) {
  return read::places(reader, [](P& p, R& r) -> WebViewSchemeAnswer {
    if (tuple_case(p, r, 1, "a case of the scheme answer") == 1) return SchemeFail{};
    SchemeRespond respond;
    p.next(r);
    const std::int32_t at = r.position();
    const std::uint64_t status = read::unsigned64(r);
    if (status > UINT16_MAX) throw R::malformed(at, "a status of 16 bits");
    respond.status = static_cast<std::uint16_t>(status);
    p.next(r);
    respond.headers = read::list<WebViewResponseHeader>(r, response_header);
    p.next(r);
    respond.body = read::owned_bytes(r);
    return respond;
  });
}

ArtifactToDrawing artifact_message(std::uint64_t kind, P& p, R& r) {
  switch (kind) {
    case 40: {
      artifact::Create m;
      m.artifact = ArtifactNumber{p.read_unsigned(r)};
      m.run = WebViewRunNumber{p.read_unsigned(r)};
      p.next(r);
      m.config = web_view_config(r);
      return m;
    }
    case 41: {
      artifact::Command m;
      m.run = WebViewRunNumber{p.read_unsigned(r)};
      p.next(r);
      m.command = web_view_command(r);
      return m;
    }
    case 42: {
      artifact::Cover m;
      m.artifact = ArtifactNumber{p.read_unsigned(r)};
      p.next(r);
      m.cover = read::case_of<ArtifactCover>(r, 2, "a case of the cover");
      return m;
    }
    case 43: {
      artifact::Share m;
      m.artifact = ArtifactNumber{p.read_unsigned(r)};
      m.share = p.read_unsigned(r);
      m.text = text_at(p, r);
      return m;
    }
    case 44: {
      artifact::SchemeAnswer m;
      m.run = WebViewRunNumber{p.read_unsigned(r)};
      m.serve = WebViewServeNumber{p.read_unsigned(r)};
      p.next(r);
      m.answer = scheme_answer(r);
      return m;
    }
    case 45: {
      artifact::Key m;
      m.run = WebViewRunNumber{p.read_unsigned(r)};
      p.next(r);
      m.key = read::case_of<WebViewPageKey>(r, 2, "a case of the page key");
      return m;
    }
    case 69: {
      artifact::TopZone m;
      m.artifact = ArtifactNumber{p.read_unsigned(r)};
      p.next(r);
      m.height = r.read_float();
      return m;
    }
    default: throw DrawingWireException(UnknownKind{kind});
  }
}

RemoteViewConfig remote_view_config(R& reader) {
  auto record = DrawingWireRecord::read(reader);
  std::optional<std::string> texts[3];
  while (auto key = record.try_read_key(reader)) {
    if (*key <= 2) {
      texts[*key] = reader.read_text();
    } else {
      reader.skip();
    }
  }
  // Checked in the order host world, start script, end script.
  const auto at = record.start();
  RemoteViewConfig config;
  config.host_world = read::required(std::move(texts[0]), at, "the key HOST_WORLD of `remote_view_config`");
  config.document_start_page_script =
      read::required(std::move(texts[2]), at, "the key DOCUMENT_START_PAGE_SCRIPT of `remote_view_config`");
  config.document_end_script =
      read::required(std::move(texts[1]), at, "the key DOCUMENT_END_SCRIPT of `remote_view_config`");
  return config;
}

RemoteCommand remote_command(R& reader) {
  return read::places(reader, [](P& p, R& r) -> RemoteCommand {
    namespace c = remote_command;
    p.next(r);
    switch (read::case_number(r, 7, "a case of the remote command")) {
      case 0: return c::Load{text_at(p, r)};
      case 1: return c::Evaluate{text_at(p, r)};
      case 2: {
        c::Ask ask;
        ask.ask = p.read_unsigned(r);
        ask.script = text_at(p, r);
        return ask;
      }
      case 3: {
        c::SetDocumentSize size;
        p.next(r);
        size.width = r.read_float();
        p.next(r);
        size.height = r.read_float();
        return size;
      }
      case 4: p.next(r); return c::Reveal{r.read_bool()};
      case 5: p.next(r); return c::Focus{r.read_bool()};
      case 6: return c::Unload{};
      default: return c::Destroy{};
    }
  });
}

LiveViewToDrawing live_view_message(std::uint64_t kind, P& p, R& r) {
  const LiveConnectionNumber connection{p.read_unsigned(r)};
  switch (kind) {
    case 57: {
      p.next(r);
      return live_view::Create{connection, remote_view_config(r)};
    }
    case 58: {
      live_view::Place m{connection, 0, 0};
      m.instance = p.read_unsigned(r);
      m.node = p.read_unsigned(r);
      return m;
    }
    case 59: return live_view::Displace{connection};
    case 60: {
      p.next(r);
      return live_view::Command{connection, remote_command(r)};
    }
    default: throw DrawingWireException(UnknownKind{kind});
  }
}

WebViewNavigationDecision navigation_decision(R& reader) {
  return read::case_of<WebViewNavigationDecision>(reader, 1, "a case of the navigation decision");
}

WebViewFilePanelDecision file_panel_decision(R& reader) {
  return read::case_of<WebViewFilePanelDecision>(reader, 1, "a case of the file panel decision");
}

}  // namespace decode
}  // namespace tavrin::desktop::drawing_wire
