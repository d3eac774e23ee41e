#pragma once

// The launch record: the one place of kind 1, the only message `tavrin_start`
// takes. It says how the desktop wakes its UI thread, which run this is, and
// up to three facts the core cannot learn by itself. The wake message's range
// is checked by the start, not here.

#include <cstdint>
#include <optional>
#include <string>

#include "core/base/cbor_reader.h"

namespace tavrin::drawing_wire {

enum class LaunchPurpose : std::uint8_t { product = 0, capture = 1 };
enum class AppActivity : std::uint8_t { active = 0, inactive = 1 };

struct CaptureRequest {
  std::string registry_folder;
  std::string frame_id;
  std::optional<std::string> third;

  friend bool operator==(const CaptureRequest&, const CaptureRequest&) = default;
};

struct TextTypeface {
  std::string family;
  std::uint16_t regular = 0;
  std::uint16_t medium = 0;
  std::uint16_t semibold = 0;
  std::uint16_t bold = 0;

  friend bool operator==(const TextTypeface&, const TextTypeface&) = default;
};

struct Launch {
  std::uint64_t wake_window = 0;
  std::uint64_t wake_message = 0;
  LaunchPurpose purpose = LaunchPurpose::product;
  AppActivity app_activity = AppActivity::active;
  std::optional<CaptureRequest> capture_request;
  std::optional<std::string> web_view_engine_version;
  std::optional<TextTypeface> text_typeface;

  friend bool operator==(const Launch&, const Launch&) = default;
};

// The wake window as a file descriptor of this process (the desktop's wake
// eventfd): none when the number lies beyond what a descriptor can be, so a
// number is never cut down to another, unrelated descriptor.
[[nodiscard]] std::optional<int> wake_descriptor(const Launch& launch);

// Reads the launch record at the reader's position.
[[nodiscard]] Result<Launch> decode_launch(cbor::Reader& reader);

// Reads a `text_typeface` record.
[[nodiscard]] Result<TextTypeface> read_text_typeface(cbor::Reader& reader);

}  // namespace tavrin::drawing_wire
