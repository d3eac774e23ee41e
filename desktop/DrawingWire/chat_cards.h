#pragma once

// Cards and controls that the core prepares for the rows of a chat feed:
// reference cards and the openings of app references, the agent's request
// card, subagent and phone-call cards, mini-app cards, link previews, and the
// notice and continue controls of system lines. Fields whose meaning belongs
// to the chat views are carried unchanged under the names of their places.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "desktop/DrawingWire/chat_blocks.h"
#include "desktop/DrawingWire/drawing_wire_reader.h"
#include "desktop/DrawingWire/wire_records.h"

namespace tavrin::desktop::drawing_wire {

// An empty case that stands for itself.
#define TAVRIN_DESKTOP_EMPTY_CASE(Name) \
  struct Name {                         \
    bool operator==(const Name&) const = default; \
  }

namespace reference_card {
TAVRIN_DESKTOP_EMPTY_CASE(Placeholder);
struct Arrived {
  std::uint64_t picture = 0;
  bool operator==(const Arrived&) const = default;
};
using Picture = std::variant<Placeholder, Arrived>;

TAVRIN_DESKTOP_EMPTY_CASE(TextLine);
struct CharacterLine {
  Picture picture;
  bool operator==(const CharacterLine&) const = default;
};
TAVRIN_DESKTOP_EMPTY_CASE(Saved);
TAVRIN_DESKTOP_EMPTY_CASE(Discarded);
using DetailLine = std::variant<TextLine, CharacterLine, Saved, Discarded>;

TAVRIN_DESKTOP_EMPTY_CASE(Lock);
struct Portraits {
  std::vector<Picture> pictures;
  bool operator==(const Portraits&) const = default;
};
using RowFront = std::variant<Lock, Portraits>;

struct Texts {
  std::string first, second;
  std::vector<std::string> lines;
  bool operator==(const Texts&) const = default;
};
struct Unavailable {
  std::string text;
  bool operator==(const Unavailable&) const = default;
};
using Face = std::variant<Texts, Unavailable>;

TAVRIN_DESKTOP_EMPTY_CASE(Plain);
struct Person {
  Picture picture;
  std::vector<DetailLine> lines;
  bool operator==(const Person&) const = default;
};
struct Relation {
  RowFront front;
  bool operator==(const Relation&) const = default;
};
TAVRIN_DESKTOP_EMPTY_CASE(Navigation);
using Form = std::variant<Plain, Person, Relation, Navigation>;

// What a reference's press opens, and a subagent card's activity.
TAVRIN_DESKTOP_EMPTY_CASE(Opens);
struct Absent {
  std::string text;
  bool operator==(const Absent&) const = default;
};
using Press = std::variant<Opens, Absent>;
}  // namespace reference_card

struct ChatRowReferenceCard {
  std::string url;
  reference_card::Face face;
  reference_card::Form form;
  bool operator==(const ChatRowReferenceCard&) const = default;
};

struct ChatRowReferenceOpening {
  std::string url;
  reference_card::Press press;
  bool operator==(const ChatRowReferenceOpening&) const = default;
};

struct ChatRowUnservedCard {
  std::optional<std::string> headline;
  std::string notice;
  bool operator==(const ChatRowUnservedCard&) const = default;
};

namespace subagent {
struct Running {
  ChatInlineText text;
  std::optional<ClockFormat> clock;
  std::string last;
  bool operator==(const Running&) const = default;
};
struct Named {
  std::string text;
  bool operator==(const Named&) const = default;
};
struct Ended {
  std::string text;
  std::optional<ClockFormat> clock;
  bool operator==(const Ended&) const = default;
};
}  // namespace subagent
using ChatRowSubagentStatus = std::variant<subagent::Running, subagent::Named, subagent::Ended>;
using ChatSubagentActivity = reference_card::Press;

struct ChatRowSubagent {
  std::string place1_text;
  std::string title;
  std::optional<ChatRowSubagentStatus> status;
  ChatSubagentActivity activity;
  bool operator==(const ChatRowSubagent&) const = default;
};

namespace phone_call {
struct RunningClock {
  ClockFormat format;
  bool operator==(const RunningClock&) const = default;
};
struct EndedClock {
  std::string text;
  bool operator==(const EndedClock&) const = default;
};
using Clock = std::variant<RunningClock, EndedClock>;

struct Waiting {
  std::string first, second;
  bool operator==(const Waiting&) const = default;
};
TAVRIN_DESKTOP_EMPTY_CASE(BlankTranscript);
using Blank = std::variant<Waiting, BlankTranscript>;

enum class Speaker : std::uint8_t { Character, Counterpart };
enum class LineMark : std::uint8_t { Speech, Keys };
struct Line {
  std::string text;
  Speaker speaker{};
  std::string second;
  LineMark mark{};
  std::uint8_t joins = 0;  // 0..3
  bool operator==(const Line&) const = default;
};

struct BlankWindow {
  Blank blank;
  bool operator==(const BlankWindow&) const = default;
};
struct Transcript {
  std::vector<Line> lines;
  bool operator==(const Transcript&) const = default;
};
struct Unanswered {
  std::string first, second;
  bool operator==(const Unanswered&) const = default;
};
using Window = std::variant<BlankWindow, Waiting, Transcript, Unanswered>;
}  // namespace phone_call

struct ChatRowPhoneCall {
  std::string title;
  std::optional<std::string> subtitle;
  std::optional<phone_call::Clock> clock;
  std::optional<std::string> place3_text;
  phone_call::Window window;
  bool place5_flag = false;
  bool operator==(const ChatRowPhoneCall&) const = default;
};

struct ChatMiniAppPictureNumberTag {
  static constexpr const char* name = "ChatMiniAppPictureNumber";
};
using ChatMiniAppPictureNumber = WireNumber<ChatMiniAppPictureNumberTag>;

namespace mini_app {
TAVRIN_DESKTOP_EMPTY_CASE(Absent);
TAVRIN_DESKTOP_EMPTY_CASE(Awaited);
struct Kept {
  ChatMiniAppPictureNumber picture;
  bool operator==(const Kept&) const = default;
};
using Preview = std::variant<Absent, Awaited, Kept>;
}  // namespace mini_app

struct ChatRowMiniApp {
  std::string url, title, icon, caption;
  bool key4_flag = false;
  mini_app::Preview preview;
  bool operator==(const ChatRowMiniApp&) const = default;
};

struct ChatLinkPreview {
  std::string title;
  std::optional<std::string> key2_text;
  bool key3_flag = false;
  bool operator==(const ChatLinkPreview&) const = default;
};

namespace link_preview {
TAVRIN_DESKTOP_EMPTY_CASE(NoImage);
TAVRIN_DESKTOP_EMPTY_CASE(Pending);
struct File {
  std::string path;
  bool operator==(const File&) const = default;
};
using Image = std::variant<NoImage, Pending, File>;

struct Loaded {
  ChatLinkPreview preview;
  Image image;
  bool operator==(const Loaded&) const = default;
};
TAVRIN_DESKTOP_EMPTY_CASE(Unavailable);
TAVRIN_DESKTOP_EMPTY_CASE(Failed);
using State = std::variant<Loaded, Unavailable, Failed>;
}  // namespace link_preview

struct ChatRowLinkPreview {
  std::string target;
  std::optional<link_preview::State> state;
  bool operator==(const ChatRowLinkPreview&) const = default;
};

struct ChatRowNoticeLink {
  std::string text;
  bool key1_flag = false;
  bool operator==(const ChatRowNoticeLink&) const = default;
};
struct ChatRowNotice {
  std::optional<ChatRowNoticeLink> link;
  bool operator==(const ChatRowNotice&) const = default;
};

enum class ChatRowContinueState : std::uint8_t { Ready, Held, Continued };
struct ChatRowContinue {
  std::string label;
  std::uint8_t action = 0;  // 0..1
  ChatRowContinueState state{};
  bool operator==(const ChatRowContinue&) const = default;
};

#undef TAVRIN_DESKTOP_EMPTY_CASE

namespace decode {
std::vector<ChatRowReferenceCard> reference_cards(DrawingWireReader& reader);
std::vector<ChatRowReferenceOpening> reference_openings(DrawingWireReader& reader);
std::vector<ChatRowMiniApp> mini_app_cards(DrawingWireReader& reader);
ChatRowLinkPreview link_preview(DrawingWireReader& reader);
ChatRowNotice notice(DrawingWireReader& reader);
ChatRowContinue continue_control(DrawingWireReader& reader);
// The places of an agent request's row kind after its case number: the
// photos and the answer are checked and dropped; the unserved card is kept.
std::optional<ChatRowUnservedCard> request_card_places(DrawingWirePlaces& places, DrawingWireReader& reader);
// The places of a subagent's row kind after its case number.
ChatRowSubagent subagent_places(DrawingWirePlaces& places, DrawingWireReader& reader);
ChatRowPhoneCall phone_call(DrawingWireReader& reader);
}  // namespace decode

}  // namespace tavrin::desktop::drawing_wire
