#include "core/app-binding/drawing_wire/agent_page_messages.h"

#include <utility>

#include "core/app-binding/drawing_wire/internal/wire_writing.h"

#include "core/app-binding/drawing_wire/instance_reports.h"

namespace tavrin::drawing_wire {
namespace {

using wire::read_owned_text;

using cbor::KeyRead;
using cbor::Places;
using cbor::Reader;
using json::JsonValue;

bool same_json(const std::optional<JsonValue>& a, const std::optional<JsonValue>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || JsonValue::eq(*a, *b);
}

Result<PageAction> read_page_action(Reader& reader) {
  return cbor::read_union(reader, "a case of a page's action", cbor::UnknownCaseAt::case_number,
                          [&](std::uint64_t number, Places& fields) -> Result<std::optional<PageAction>> {
                            if (number > 3) return std::optional<PageAction>();
                            PageAction action;
                            action.action = static_cast<PageAction::Case>(number);
                            TAVRIN_TRY_ASSIGN(action.text, fields.read(reader, read_owned_text));
                            if (action.action == PageAction::Case::prompt) {
                              TAVRIN_TRY_ASSIGN(action.second, fields.read(reader, read_owned_text));
                              TAVRIN_TRY_ASSIGN(action.third, fields.read_optional(reader, read_owned_text));
                              TAVRIN_TRY_ASSIGN(action.fourth, fields.read(reader, read_owned_text));
                            }
                            return std::optional<PageAction>(std::move(action));
                          });
}

Result<PageControlPart> read_control_part(Reader& reader) {
  using Part = PageControlPart;
  return cbor::read_union(reader, "a part of a page control", cbor::UnknownCaseAt::case_number,
                          [&](std::uint64_t number, Places& fields) -> Result<std::optional<Part>> {
                            if (number > 4) return std::optional<Part>();
                            Part part{static_cast<Part::Case>(number), 0};
                            if (part.part == Part::Case::option) {
                              TAVRIN_TRY_ASSIGN(part.value, fields.read(reader, &Reader::read_u32));
                            } else if (part.part == Part::Case::star) {
                              TAVRIN_TRY_ASSIGN(part.value, fields.read(reader, &Reader::read_u8_from_one));
                            }
                            return std::optional<Part>(part);
                          });
}

Result<PagePicturePlace> read_picture_place(Reader& reader) {
  PagePicturePlace place;
  TAVRIN_TRY_ASSIGN(const cbor::RecordKeys keys, cbor::read_record(reader, [&](std::uint64_t key) -> Result<KeyRead> {
    if (key == 0) {
      TAVRIN_TRY_ASSIGN(place.block, reader.read_u32());
      return KeyRead::read;
    }
    if (key == 1) {
      TAVRIN_TRY_ASSIGN(place.item, reader.read_u32());
      return KeyRead::read;
    }
    return KeyRead::unknown;
  }));
  TAVRIN_TRY(keys.require(0, "the key BLOCK of `page_picture_place`"));
  return place;
}

}  // namespace

bool operator==(const TryAgentPageBlocks& a, const TryAgentPageBlocks& b) {
  return JsonValue::eq(a.blocks, b.blocks) && same_json(a.control_values, b.control_values) &&
         a.control_path == b.control_path;
}
bool operator==(const TryAgentPagePicturesStood& a, const TryAgentPagePicturesStood& b) {
  return a.pictures == b.pictures && JsonValue::eq(a.blocks, b.blocks) && a.control_path == b.control_path;
}

Result<std::optional<AgentPageMessage>> read_agent_page_message(std::uint64_t kind, Reader& reader, Places& places) {
  using Out = std::optional<AgentPageMessage>;
  const auto number = [&]() { return places.read(reader, &Reader::read_unsigned); };
  switch (kind) {
    case 129: {
      TryAgentPageBlocks question;
      TAVRIN_TRY_ASSIGN(question.blocks, places.read(reader, read_wire_json));
      TAVRIN_TRY_ASSIGN(question.control_values, places.read_optional(reader, read_wire_json));
      TAVRIN_TRY_ASSIGN(question.control_path, places.read_optional(reader, read_owned_text));
      return Out(std::move(question));
    }
    case 130: {
      AgentPagePressed pressed;
      TAVRIN_TRY_ASSIGN(pressed.instance, number());
      TAVRIN_TRY_ASSIGN(pressed.node, number());
      TAVRIN_TRY_ASSIGN(pressed.action, places.read(reader, read_page_action));
      TAVRIN_TRY_ASSIGN(pressed.shown, places.read(reader, read_owned_text));
      return Out(std::move(pressed));
    }
    case 178: {
      TryAgentPagePicturesStood stood;
      TAVRIN_TRY_ASSIGN(stood.pictures, number());
      TAVRIN_TRY_ASSIGN(stood.blocks, places.read(reader, read_wire_json));
      TAVRIN_TRY_ASSIGN(stood.control_path, places.read_optional(reader, read_owned_text));
      return Out(std::move(stood));
    }
    case 179: {
      TAVRIN_TRY_ASSIGN(const std::uint64_t pictures, number());
      return Out(AgentPagePicturesLetGo{pictures});
    }
    case 180:
    case 181:
    case 182: {
      using Case = AgentPagePictureAt::Case;
      AgentPagePictureAt at;
      at.what = kind == 180 ? Case::wanted : kind == 181 ? Case::asked : Case::unreadable;
      TAVRIN_TRY_ASSIGN(at.pictures, number());
      TAVRIN_TRY_ASSIGN(at.place, places.read(reader, read_picture_place));
      return Out(at);
    }
    case 191: {
      AgentPageControlPress press;
      TAVRIN_TRY_ASSIGN(press.pictures, number());
      TAVRIN_TRY_ASSIGN(press.item, places.read(reader, read_owned_text));
      TAVRIN_TRY_ASSIGN(press.part, places.read(reader, read_control_part));
      return Out(std::move(press));
    }
    default:
      return Out();
  }
}

}  // namespace tavrin::drawing_wire
