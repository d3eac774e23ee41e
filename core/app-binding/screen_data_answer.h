#pragma once

// What the kernel receives for one screen-data load: `Fresh` (a 2xx answer
// whose body is JSON), `NotModified` (304 to a request with an entity tag),
// `Rejected` (status 400, 403, 404, 410 or 422) or `Failed` (everything else,
// also a request that was never sent), and the reading of the answer's
// "Screen-Data-Device-Copy" header.
//
// Plain values; no thread affinity.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/base/json_value.h"

namespace tavrin::app_binding {

// Whether the device may keep a copy of the document.
struct DeviceCopy {
  enum class State : std::uint8_t { absent, refused, allowed };
  State state = State::absent;
  std::optional<std::uint64_t> max_age;  // only with allowed

  // Absent text gives absent. Splits at ";", trims and lower-cases each part;
  // a first part other than "allow" gives refused; "allow" alone gives
  // allowed; a following "max-age=" with only decimal digits after it gives
  // allowed with that number.
  // TODO: the screen-data binding owns the rest of this header's grammar
  // (other parameters are ignored here, an unreadable max-age is left out).
  [[nodiscard]] static DeviceCopy parse(const std::optional<std::string>& text);

  friend bool operator==(const DeviceCopy&, const DeviceCopy&) = default;
};

struct ScreenDataFresh {
  std::optional<std::string> entity_tag;
  DeviceCopy device_copy;
  json::JsonValue document;
  // The body bytes, one shared immutable allocation beside the document.
  std::shared_ptr<const std::vector<std::uint8_t>> body;
};

struct ScreenDataNotModified {
  DeviceCopy device_copy;
};

struct ScreenDataRejected {
  std::string code;
  std::uint16_t status = 0;
};

struct ScreenDataFailed {
  std::string code;
  std::optional<std::uint16_t> status;
};

using ScreenDataAnswer =
    std::variant<ScreenDataFresh, ScreenDataNotModified, ScreenDataRejected, ScreenDataFailed>;

}  // namespace tavrin::app_binding
