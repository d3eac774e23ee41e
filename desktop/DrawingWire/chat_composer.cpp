#include "desktop/DrawingWire/chat_composer.h"

namespace tavrin::desktop::drawing_wire::decode {
namespace {

using R = DrawingWireReader;

using read::case_number;

ChatRoomComposerAttachment attachment(R& reader) {
  auto record = DrawingWireRecord::read(reader);
  std::optional<std::string> id, name, suffix, mark;
  std::optional<ChatRoomComposerAttachmentState> state;
  std::optional<std::uint8_t> family;
  ChatRoomComposerAttachment a;
  while (auto key = record.try_read_key(reader)) {
    switch (*key) {
      case 0: id = reader.read_text(); break;
      case 1: name = reader.read_text(); break;
      case 2: suffix = reader.read_text(); break;
      case 3:
        state = static_cast<ChatRoomComposerAttachmentState>(case_number(reader, 4, "a case of a queued attachment's state"));
        break;
      case 4: family = static_cast<std::uint8_t>(file_family(reader)); break;
      case 5: a.first_flag = reader.read_bool(); break;
      case 6: mark = reader.read_text(); break;
      case 7: a.second_flag = reader.read_bool(); break;
      default: reader.skip();
    }
  }
  const auto at = record.start();
  a.id = read::required(std::move(id), at, "a queued attachment with its id");
  a.name = read::required(std::move(name), at, "a queued attachment with its name");
  a.suffix = read::required(std::move(suffix), at, "a queued attachment with its suffix");
  a.family = read::required(family, at, "a queued attachment with its family");
  a.mark_label = read::required(std::move(mark), at, "a queued attachment with its mark's label");
  a.state = read::required(state, at, "a queued attachment with its state");
  return a;
}

ChatRoomComposerAttachments attachments(R& reader) {
  auto record = DrawingWireRecord::read(reader);
  std::optional<bool> open;
  std::optional<std::uint8_t> limit;
  ChatRoomComposerAttachments q;
  while (auto key = record.try_read_key(reader)) {
    switch (*key) {
      case 0: open = case_number(reader, 1, "a case of the composer's control that adds an attachment") == 1; break;
      case 1: q.queued = read::list<ChatRoomComposerAttachment>(reader, attachment); break;
      case 2: q.text = reader.read_text(); break;
      case 3: {
        const std::int32_t at = reader.position();
        const std::uint64_t n = read::unsigned64(reader);
        if (n < 1 || n > 255) throw R::malformed(at, "a photo picker's limit of 1 to 255");
        limit = static_cast<std::uint8_t>(n);
        break;
      }
      default: reader.skip();
    }
  }
  const auto at = record.start();
  const bool is_open = read::required(open, at, "an attachment queue with its add control");
  if (is_open && !limit) throw R::malformed(at, "an open control with its photo picker's limit");
  if (!is_open && limit) throw R::malformed(at, "a closed control without a photo picker's limit");
  q.open_limit = limit;
  return q;
}

ChatRoomComposerDictation dictation(R& reader) {
  auto record = DrawingWireRecord::read(reader);
  std::optional<ChatRoomDictationPhase> phase;
  std::optional<std::string> pill, cancel;
  std::optional<ChatRoomComposerDictationPress> press;
  while (auto key = record.try_read_key(reader)) {
    switch (*key) {
      case 0:
        phase = static_cast<ChatRoomDictationPhase>(case_number(reader, 3, "a case of the phase of the composer's dictation"));
        break;
      case 1: pill = reader.read_text(); break;
      case 2: cancel = reader.read_text(); break;
      case 3:
        press = static_cast<ChatRoomComposerDictationPress>(
            case_number(reader, 2, "a case of the press of the composer's microphone button"));
        break;
      default: reader.skip();
    }
  }
  const auto at = record.start();
  ChatRoomComposerDictation d;
  d.phase = read::required(phase, at, "a composer's dictation with its phase");
  d.pill_label = read::required(std::move(pill), at, "a composer's dictation with its pill's label");
  d.cancel_label = read::required(std::move(cancel), at, "a composer's dictation with its cancel's label");
  d.press = read::required(press, at, "a composer's dictation with its microphone's press");
  return d;
}

ChatRoomComposerState state(R& reader) {
  auto record = DrawingWireRecord::read(reader);
  std::optional<std::string> placeholder;
  std::optional<ChatRoomComposerInput> input;
  std::optional<ChatRoomComposerSend> send;
  std::optional<ChatRoomComposerCall> call;
  std::optional<std::array<std::string, 10>> labels;
  std::optional<ChatRoomComposerAttachments> queue;
  std::optional<ChatRoomComposerDictation> dict;
  ChatRoomComposerState s;
  while (auto key = record.try_read_key(reader)) {
    switch (*key) {
      case 0: placeholder = reader.read_text(); break;
      case 1: input = static_cast<ChatRoomComposerInput>(case_number(reader, 2, "a case of the composer's input")); break;
      case 2: s.reply = chat_reply(reader); break;
      case 3: {
        static constexpr ChatRoomComposerSend kByWire[] = {ChatRoomComposerSend::Absent, ChatRoomComposerSend::Available,
                                                           ChatRoomComposerSend::AwaitingRow, ChatRoomComposerSend::Disabled};
        send = kByWire[case_number(reader, 3, "a case of the composer's send")];
        break;
      }
      case 4:
        s.alert = read::places(reader, [](DrawingWirePlaces& p, R& r) {
          ChatRoomComposerAlert alert;
          p.next(r);
          alert.title = r.read_text();
          p.next(r);
          alert.message = r.read_text();
          p.next(r);
          alert.close_label = r.read_text();
          p.next(r);
          alert.number = read::unsigned64(r);
          return alert;
        });
        break;
      case 5:
        labels = read::places(reader, [](DrawingWirePlaces& p, R& r) {
          std::array<std::string, 10> out;
          for (auto& label : out) {
            p.next(r);
            label = r.read_text();
          }
          return out;
        });
        break;
      case 6: call = static_cast<ChatRoomComposerCall>(case_number(reader, 2, "a case of the composer's call button")); break;
      case 7: queue = attachments(reader); break;
      case 8: dict = dictation(reader); break;
      default: reader.skip();
    }
  }
  const auto at = record.start();
  s.placeholder = read::required(std::move(placeholder), at, "a composer with a placeholder");
  s.input = read::required(input, at, "a composer with its input");
  s.send = read::required(send, at, "a composer with its send");
  s.call = read::required(call, at, "a composer with its call button");
  s.labels = read::required(std::move(labels), at, "a composer with its labels");
  s.attachments = read::required(std::move(queue), at, "a composer with its attachment queue");
  s.dictation = read::required(std::move(dict), at, "a composer with its dictation");
  return s;
}

ChatRoomComposerBodyChange body_change(R& reader) {
  return read::places(reader, [](DrawingWirePlaces& p, R& r) -> ChatRoomComposerBodyChange {
    p.next(r);
    const auto which = case_number(r, 2, "a case of the composer's body change");
    p.next(r);
    if (which == 1) return BodyRemoveLeading{read::unsigned32(r)};
    std::string text = r.read_text();
    if (which == 0) return BodyReplace{std::move(text)};
    return BodyInsertTyped{std::move(text)};
  });
}

}  // namespace

ChatRoomComposer chat_composer(R& reader) {
  return read::places(reader, [](DrawingWirePlaces& p, R& r) -> ChatRoomComposer {
    p.next(r);
    if (case_number(r, 1, "a case of a feed's composer") == 0) return std::nullopt;
    ComposerPresent present;
    p.next(r);
    present.state = state(r);
    p.next(r);
    if (!r.try_read_null()) present.body_change = body_change(r);
    return present;
  });
}

}  // namespace tavrin::desktop::drawing_wire::decode
