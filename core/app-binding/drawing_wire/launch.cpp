#include "core/app-binding/drawing_wire/launch.h"

#include <climits>
#include <string_view>

namespace tavrin::drawing_wire {
namespace {

using cbor::KeyRead;
using cbor::Reader;

constexpr std::string_view kLaunchPurpose = "a launch purpose";
constexpr std::string_view kAppActivity = "an app activity";

Result<CaptureRequest> read_capture_request(Reader& reader) {
  constexpr std::string_view kRegistryFolder = "a capture request with a registry folder";
  CaptureRequest request;
  TAVRIN_TRY_ASSIGN(auto keys, cbor::read_record(reader, [&](std::uint64_t key) -> Result<KeyRead> {
    switch (key) {
      case 0: {
        TAVRIN_TRY_ASSIGN(auto text, reader.read_text());
        request.registry_folder = std::string(text);
        return KeyRead::read;
      }
      case 1: {
        TAVRIN_TRY_ASSIGN(auto text, reader.read_text());
        request.frame_id = std::string(text);
        return KeyRead::read;
      }
      case 2: {
        TAVRIN_TRY_ASSIGN(auto text, reader.read_text());
        request.third = std::string(text);
        return KeyRead::read;
      }
      default:
        return KeyRead::unknown;
    }
  }));
  // An empty request lacks its registry folder first, so the required-key
  // check reports it with the same phrase at the request's head.
  TAVRIN_TRY(keys.require(0, kRegistryFolder));
  TAVRIN_TRY(keys.require(1, "a capture request with a frame id"));
  return request;
}

}  // namespace

std::optional<int> wake_descriptor(const Launch& launch) {
  if (launch.wake_window == 0 || launch.wake_window > static_cast<std::uint64_t>(INT_MAX)) return std::nullopt;
  return static_cast<int>(launch.wake_window);
}

Result<TextTypeface> read_text_typeface(Reader& reader) {
  TextTypeface typeface;
  TAVRIN_TRY_ASSIGN(auto keys, cbor::read_record(reader, [&](std::uint64_t key) -> Result<KeyRead> {
    switch (key) {
      case 0: {
        TAVRIN_TRY_ASSIGN(typeface.family, reader.read_font_family());
        return KeyRead::read;
      }
      case 1: {
        TAVRIN_TRY_ASSIGN(typeface.regular, reader.read_font_weight());
        return KeyRead::read;
      }
      case 2: {
        TAVRIN_TRY_ASSIGN(typeface.medium, reader.read_font_weight());
        return KeyRead::read;
      }
      case 3: {
        TAVRIN_TRY_ASSIGN(typeface.semibold, reader.read_font_weight());
        return KeyRead::read;
      }
      case 4: {
        TAVRIN_TRY_ASSIGN(typeface.bold, reader.read_font_weight());
        return KeyRead::read;
      }
      default:
        return KeyRead::unknown;
    }
  }));
  TAVRIN_TRY(keys.require(0, "the key FAMILY of `text_typeface`"));
  TAVRIN_TRY(keys.require(1, "the key REGULAR of `text_typeface`"));
  TAVRIN_TRY(keys.require(2, "the key MEDIUM of `text_typeface`"));
  TAVRIN_TRY(keys.require(3, "the key SEMIBOLD of `text_typeface`"));
  TAVRIN_TRY(keys.require(4, "the key BOLD of `text_typeface`"));
  return typeface;
}

Result<Launch> decode_launch(Reader& reader) {
  Launch launch;
  TAVRIN_TRY_ASSIGN(auto keys, cbor::read_record(reader, [&](std::uint64_t key) -> Result<KeyRead> {
    switch (key) {
      case 0: {
        // The wake window names an object of the desktop, so 0 names none.
        TAVRIN_TRY_ASSIGN(launch.wake_window, reader.read_pointer());
        return KeyRead::read;
      }
      case 1: {
        TAVRIN_TRY_ASSIGN(launch.wake_message, reader.read_unsigned());
        return KeyRead::read;
      }
      case 2: {
        TAVRIN_TRY_ASSIGN(launch.purpose,
                          cbor::read_enum(reader, kLaunchPurpose, cbor::cases_below<LaunchPurpose>(2)));
        return KeyRead::read;
      }
      case 3: {
        TAVRIN_TRY_ASSIGN(launch.app_activity,
                          cbor::read_enum(reader, kAppActivity, cbor::cases_below<AppActivity>(2)));
        return KeyRead::read;
      }
      case 4: {
        TAVRIN_TRY_ASSIGN(launch.capture_request, read_capture_request(reader));
        return KeyRead::read;
      }
      case 5: {
        TAVRIN_TRY_ASSIGN(auto text, reader.read_text());
        launch.web_view_engine_version = std::string(text);
        return KeyRead::read;
      }
      case 6: {
        TAVRIN_TRY_ASSIGN(launch.text_typeface, read_text_typeface(reader));
        return KeyRead::read;
      }
      default:
        return KeyRead::unknown;
    }
  }));
  TAVRIN_TRY(keys.require(0, "a launch with the wake window"));
  TAVRIN_TRY(keys.require(1, "a launch with the wake message"));
  TAVRIN_TRY(keys.require(2, "a launch with its purpose"));
  TAVRIN_TRY(keys.require(3, "a launch with the app's activity"));
  return launch;
}

}  // namespace tavrin::drawing_wire
