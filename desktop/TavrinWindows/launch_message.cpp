#include "desktop/TavrinWindows/launch_message.h"

namespace tavrin::desktop {
namespace {

// A CBOR head of major type 0 (unsigned) in its shortest form.
void put_unsigned(std::vector<std::uint8_t>& out, std::uint64_t value) {
  if (value < 24) {
    out.push_back(static_cast<std::uint8_t>(value));
    return;
  }
  int bytes = 8;
  std::uint8_t lead = 0x1B;
  if (value <= 0xFF) {
    bytes = 1;
    lead = 0x18;
  } else if (value <= 0xFFFF) {
    bytes = 2;
    lead = 0x19;
  } else if (value <= 0xFFFFFFFF) {
    bytes = 4;
    lead = 0x1A;
  }
  out.push_back(lead);
  for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) {
    out.push_back(static_cast<std::uint8_t>(value >> shift));
  }
}

}  // namespace

std::optional<std::vector<std::uint8_t>> encode_launch(int wake_fd) {
  if (wake_fd <= 0) return std::nullopt;
  // [3, 0, [1, {...}]]: an array of three, the envelope's version and kind,
  // then the body with the launch record of four keys.
  std::vector<std::uint8_t> launch = {0x83, 0x03, 0x00, 0x82, 0x01, 0xA4, 0x00};
  put_unsigned(launch, static_cast<std::uint64_t>(wake_fd));
  launch.push_back(0x01);
  put_unsigned(launch, kWakeMessage);
  launch.insert(launch.end(), {0x02, 0x00, 0x03, 0x01});
  return launch;
}

}  // namespace tavrin::desktop
