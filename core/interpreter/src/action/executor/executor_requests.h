#pragma once

// The requests the action chain executor hands to the kernel, one union whose
// case numbers are fixed: the kernel carries them in its instance-event output
// and the application side answers a waiting one by finishing its id.
//
// Request ids come from the instance's counter and are never 0.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/base/json_value.h"

namespace tavrin::interpreter::action {

using json::JsonObject;
using json::JsonValue;

// The verdict of the link check for a link an action opens: 0 confirm (the
// host is an address), 1 confirm with a reason, 2 open, 4 no link.
struct LinkVerdict {
  std::uint8_t tag = 4;
  // For tags 0 and 1: 0 internationalised name, 1 address host, 2 local
  // network name, 3 another host than the expected origin.
  std::uint8_t reason = 0;
  bool address_host = false;
  // For tag 2: whether the link passed the checks of its mode.
  bool passed = false;
  // The link as the check read it.
  std::string text;
  friend bool operator==(const LinkVerdict&, const LinkVerdict&) = default;
};

// The photos a viewer opens with and the one shown first.
struct PhotoList {
  json::JsonArray photos;
  std::uint64_t index = 0;
  friend bool operator==(const PhotoList&, const PhotoList&) = default;
};

struct SystemActionRequest {  // 0
  std::optional<std::uint64_t> origin;
  std::string kind;
  JsonObject params;
  std::uint64_t id = 0;
};
struct ServerActionRequest {  // 1
  std::string name;
  JsonObject params;
  std::uint64_t id = 0;
};
struct MessageTarget {
  struct None {};
  struct Room {
    std::string room_id;
  };
  struct ChatMessage {
    std::uint64_t key = 0;
  };
  std::variant<None, Room, ChatMessage> value;
};
struct MessageRequest {  // 2
  std::string text;
  JsonObject context;
  MessageTarget target;
  bool detached = false;
  std::uint64_t id = 0;
};
struct AnswerCardRequest {  // 3
  std::string result;
  std::optional<std::string> option_id;
  std::optional<std::vector<std::string>> option_ids;
  std::optional<std::string> value;
  std::optional<std::string> item_dataset;
  std::optional<std::string> item_name;
  std::uint64_t chat = 0;
  std::uint64_t id = 0;
};
struct PromptRequest {  // 4
  std::string text;
  std::string label;
  std::string origin;
  // Only for prompts that come from the chat side.
  std::optional<std::string> extra;
  std::uint64_t id = 0;
};
struct OsRequest {  // 5
  struct OpenLink {  // 0 (verdict 0) and 1 (verdict 1)
    LinkVerdict link;
    std::optional<std::uint64_t> origin;
  };
  struct Permission {  // 2
    std::string kind;
    std::uint64_t id = 0;
  };
  struct OpenChecked {  // 3
    std::string url;
  };
  struct Refused {  // 5
    std::optional<std::uint64_t> origin;
  };
  struct Settings {  // 6
    bool completes_on_return = false;
    std::uint64_t id = 0;
    std::string target;
  };
  struct Sheet {  // 7
    std::optional<std::uint64_t> origin;
    std::string kind;
    std::uint64_t id = 0;
  };
  // 0, 1, 2, 3, 5, 6, 7, 8 (required update), 9 (update).
  std::uint64_t request_case = 0;
  std::variant<std::monostate, OpenLink, Permission, OpenChecked, Refused, Settings, Sheet> fields;
};
struct AccountRequest {  // 6
  // 0 Apple, 1 Google, 2 Kakao, 3 LINE sign-in, 4 sign out, 5 delete
  // account, 6 retry boot (no id).
  std::uint64_t request_case = 0;
  std::uint64_t id = 0;
  std::optional<std::uint64_t> origin;
};
struct OnboardingRequest {  // 7
  struct Submit {
    std::string field;
    std::string value;
    std::uint64_t id = 0;
  };
  struct Advance {
    std::optional<std::string> from;
    std::uint64_t id = 0;
  };
  struct Back {
    std::uint64_t id = 0;
  };
  struct ChooseCountry {
    std::string country;
    std::uint64_t id = 0;
  };
  std::variant<Submit, Advance, Back, ChooseCountry> value;
};
struct SecureRunRequest {  // 8
  std::string procedure;
  JsonObject args;
  std::uint64_t id = 0;
};
struct ConnectionRequest {  // 9
  struct Integration {
    std::string provider;
    std::string connection_id;
    std::uint64_t id = 0;
  };
  struct Source {
    std::string source;
    std::uint64_t id = 0;
  };
  std::variant<Integration, Source> value;
};
struct ChromeRequest {  // 10
  struct HangUp {  // 0
    std::uint64_t id = 0;
  };
  struct ToggleMute {  // 1
    std::uint64_t id = 0;
  };
  struct ChooseAudioDevice {  // 2
    std::optional<std::uint64_t> origin;
  };
  struct CancelAttachment {  // 3
    std::string attachment;
  };
  struct RetryAttachment {  // 4
    std::string attachment;
  };
  struct OpenAppReference {  // 5
    std::uint64_t id = 0;
    std::string url;
    // None, a message id text or the chat message key.
    std::variant<std::monostate, std::string, std::uint64_t> message;
    std::optional<std::uint64_t> origin;
  };
  struct OpenPhotoViewer {  // 6
    std::uint64_t id = 0;
    PhotoList photos;
    std::optional<std::uint64_t> chat;
    std::optional<std::uint64_t> origin;
  };
  struct SearchStep {  // 7
    // 0 older, 1 newer.
    std::uint8_t direction = 0;
  };
  std::variant<HangUp, ToggleMute, ChooseAudioDevice, CancelAttachment, RetryAttachment, OpenAppReference,
               OpenPhotoViewer, SearchStep>
      value;
};
struct DeviceOwnerRequest {  // 11
  // 0 start, 1 cancel.
  std::uint64_t action = 0;
  std::uint64_t id = 0;
};
struct ScreenRequest {  // 12
  // 0 push, 1 push expecting a result, 2 replace top, 3 pop, 4 close surface,
  // 5 follow-up after a sent message, 6 select tab, 7 select tab by id,
  // 8 minimize call, 9 expand call, 10 follow-up after device-owner
  // authentication.
  std::uint64_t request_case = 0;
  std::uint64_t id = 0;
  // The route (push, replace), the tab route (6) or the tab id (7).
  std::string route;
  JsonObject params;
  // 0 none, 1 "card", 2 "push".
  std::uint8_t presentation = 0;
  // The result of a pop.
  std::optional<JsonObject> result;
};
struct OverlayPresentRequest {  // 13
  std::string name;
  JsonObject params;
};
struct OverlayDismissRequest {  // 14
  bool waits = false;
  // Meaningful only when the dismissal is waited for.
  std::uint64_t id = 0;
  std::string name;
};
// Case 15 belongs to the kernel, never to the executor.
struct KernelReserved {};
struct SettleRequest {  // 16
  std::uint64_t id = 0;
};
struct EmbeddedReloadRequest {  // 17
  std::uint64_t id = 0;
};
struct DelayRequest {  // 18
  std::uint64_t id = 0;
  std::uint64_t seconds = 0;
  // Below 1,000,000,000.
  std::uint32_t nanoseconds = 0;
};
struct AbandonRequest {  // 19
  std::uint64_t id = 0;
};

struct ExecutorRequest {
  std::variant<SystemActionRequest, ServerActionRequest, MessageRequest, AnswerCardRequest, PromptRequest, OsRequest,
               AccountRequest, OnboardingRequest, SecureRunRequest, ConnectionRequest, ChromeRequest,
               DeviceOwnerRequest, ScreenRequest, OverlayPresentRequest, OverlayDismissRequest, KernelReserved,
               SettleRequest, EmbeddedReloadRequest, DelayRequest, AbandonRequest>
      value;

  // The case number of the request.
  [[nodiscard]] std::size_t request_case() const noexcept { return value.index(); }
  // The id the application side finishes; none for a request that waits for
  // nothing.
  [[nodiscard]] std::optional<std::uint64_t> waiting_id() const;
};

using ExecutorRequests = std::vector<ExecutorRequest>;

}  // namespace tavrin::interpreter::action
