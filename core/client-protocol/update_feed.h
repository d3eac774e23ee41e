#pragma once

// The update feed: the backend's signed statement of the one build that
// clients of a channel, platform and processor should run. `read` turns the
// payload into an `UpdateFeed`, refusing the whole feed when any required
// member breaks its rule ("patches" alone is lenient); `check` opens the
// signed envelope and tests the feed against the running client in a fixed
// order; `select` picks the offer: the note lines of the client's language,
// the first usable patch and whether the rollout holds the client back.
//
// Pure; any thread.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/client-protocol/signed_document.h"

namespace tavrin::client_protocol::update {

struct UpdateDownload {
  std::string url;
  std::array<std::uint8_t, 32> sha256{};
  std::uint64_t size = 0;
  friend bool operator==(const UpdateDownload&, const UpdateDownload&) = default;
};

struct UpdatePatch {
  std::string from_build;
  UpdateDownload download;
  friend bool operator==(const UpdatePatch&, const UpdatePatch&) = default;
};

struct RolloutWindow {
  std::uint64_t from = 0;
  std::uint64_t until = 0;
  friend bool operator==(const RolloutWindow&, const RolloutWindow&) = default;
};

using Version = std::array<std::uint64_t, 4>;

struct UpdateFeed {
  std::uint64_t serial = 0;
  std::uint64_t issued_at = 0;
  UpdateDownload bundle;
  std::vector<UpdatePatch> patches;
  std::string channel;
  std::string platform;
  std::string processor;
  std::string build;
  std::string version;
  Version minimum_os{};
  std::optional<RolloutWindow> rollout;
  std::map<std::string, std::vector<std::string>> notes;  // sorted by key
};

// The payload's feed, or nothing when it is unreadable.
[[nodiscard]] std::optional<UpdateFeed> read(std::span<const std::uint8_t> payload);

// Fills `out` from exactly 2 * out.size() lower-case hexadecimal digits.
[[nodiscard]] bool read_lower_hex(std::string_view text, std::span<std::uint8_t> out);
// Four dot-separated decimal numbers.
[[nodiscard]] std::optional<Version> parse_version(std::string_view text);
// 1 to 20 decimal digits, the first not "0".
[[nodiscard]] bool is_build_text(std::string_view text);
// Build texts compared as numbers: true when `a` is strictly newer.
[[nodiscard]] bool build_newer(std::string_view a, std::string_view b);
// The origin, then "/", then only URL-safe characters.
[[nodiscard]] bool inside_origin(std::string_view url, std::string_view origin);

// The device's position in a build's rollout: the first 8 bytes, big-endian,
// of SHA-256("tavrin-update-rollout-v1\n" || seed || build).
[[nodiscard]] std::uint64_t rollout_bucket(std::span<const std::uint8_t, 16> seed, std::string_view build);
// Whether the window holds a client at `position` back at `now`.
[[nodiscard]] bool rollout_holds(const RolloutWindow& window, std::uint64_t position, std::int64_t now);

struct UpdateClient {
  std::uint8_t channel = 0;    // 0 "prod", 1 "dev", 2 "alpha"
  std::uint8_t platform = 1;   // 0 "macos", 1 "windows"
  std::uint8_t processor = 1;  // 0 "arm64", 1 "x64"
  std::uint8_t language = 0;   // 0 "en", 1 "ko", 2 "ja", 3 "tr", 4 "zh-Hant"
  std::string build;
  Version os_version{};
  std::string download_origin;
  bool can_patch = false;
};

struct UpdateOffer {
  std::string build;
  std::string version;
  UpdateDownload bundle;
  std::vector<std::string> notes;
  std::optional<UpdatePatch> patch;
  std::uint64_t checked_at = 0;  // Unix seconds
  friend bool operator==(const UpdateOffer&, const UpdateOffer&) = default;
};

// The feed failures in the order they are tested; their names are
// "feed_size", "feed_format", "signature", "channel", "platform",
// "processor", "serial".
enum class FeedFailure : std::uint8_t {
  feed_size = 0,
  feed_format = 1,
  signature = 2,
  channel = 3,
  platform = 4,
  processor = 5,
  serial = 6,
};
[[nodiscard]] const char* feed_failure_name(FeedFailure failure);

struct RolloutContext {
  std::array<std::uint8_t, 16> seed{};
  std::int64_t now = 0;  // Unix seconds
};

struct CheckedOffer {
  UpdateOffer offer;
  bool held = false;
  std::uint64_t serial = 0;
};
struct UpToDate {
  std::uint64_t serial = 0;
};
struct BelowMinimumOs {
  std::uint64_t serial = 0;
};
struct BundleOutsideOrigin {
  std::uint64_t serial = 0;
};
using CheckResult = std::variant<CheckedOffer, UpToDate, BelowMinimumOs, BundleOutsideOrigin, FeedFailure>;

// Opens and tests a signed feed against the client and the stored serial.
[[nodiscard]] CheckResult check(std::string_view envelope, const signed_document::TrustedKeys& keys,
                                const UpdateClient& client, std::optional<std::uint64_t> stored_serial,
                                const RolloutContext& rollout);
// The offer of a feed that passed the tests of `check`.
[[nodiscard]] CheckedOffer select(const UpdateFeed& feed, const UpdateClient& client, const RolloutContext& rollout);

}  // namespace tavrin::client_protocol::update
