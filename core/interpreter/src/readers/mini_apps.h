#pragma once

// The list of mini apps a kernel document carries under "mini_apps", and the
// launch stamp record. Reading never fails: a malformed element is skipped,
// and a document without a usable list yields an empty one.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/json_value.h"

namespace tavrin::interpreter {

struct MiniAppEntry {
  std::string id;
  // Trimmed, at most 60 grapheme clusters.
  std::string title;
  // One grapheme cluster; the puzzle piece when none was given or accepted.
  std::string icon;
  std::optional<std::string> icon_url;
  double at = 0;
  bool is_owner = false;
  bool outside_tabs = true;

  // "mini-app:" followed by the id.
  [[nodiscard]] std::string reference_text() const;
  friend bool operator==(const MiniAppEntry&, const MiniAppEntry&) = default;
};

namespace mini_apps {

// At most this many entries are read from one document.
inline constexpr std::size_t kMaxEntries = 1300;
inline constexpr std::string_view kDefaultIcon = "\xF0\x9F\xA7\xA9";

[[nodiscard]] std::vector<MiniAppEntry> read_list(const json::JsonValue& document);

// "mini-app:" and an id that is not empty, not "." or "..", at most 200 code
// points, without "/" or white space.
[[nodiscard]] bool is_reference(std::string_view text);

}  // namespace mini_apps

namespace text {

// Trimmed of Unicode white space at both ends and cut after the 60th
// grapheme cluster.
[[nodiscard]] std::string clip_title(std::string_view text);
// The first grapheme cluster when it does not begin with white space, has at
// most 16 code points and holds no control character; else empty.
[[nodiscard]] std::string single_icon(std::string_view text);

}  // namespace text

struct LaunchStamp {
  std::string vocabulary;
  std::string build;

  // None unless both "vocabulary" and "build" are texts.
  [[nodiscard]] static std::optional<LaunchStamp> read(const json::JsonValue& object);
  // {"vocabulary": ..., "build": ...}.
  [[nodiscard]] json::JsonValue to_json() const;
  friend bool operator==(const LaunchStamp&, const LaunchStamp&) = default;
};

}  // namespace tavrin::interpreter
