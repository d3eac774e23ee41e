#pragma once

// The core-to-desktop messages of the app as a whole: confirmations and
// notices, the app lock's cover, the companion figure's signs, the capture
// run's mount and visibility, and the app icon. Each knows its kind
// (`kKind`) and writes [kind, places ...] through `encode_message`.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/base/cbor_writer.h"

namespace tavrin::drawing_wire {

struct ConfirmationRecord {
  std::string title;
  std::string message;
  std::string confirm_label;
  std::string cancel_label;
  friend bool operator==(const ConfirmationRecord&, const ConfirmationRecord&) = default;
};
struct Confirmation {
  static constexpr std::uint64_t kKind = 15;
  std::uint64_t request = 0;
  std::uint64_t window = 0;
  ConfirmationRecord confirmation;
  friend bool operator==(const Confirmation&, const Confirmation&) = default;
};

struct NoticeRecord {
  std::string title;
  std::string dismiss_label;
  std::optional<std::string> message;
  friend bool operator==(const NoticeRecord&, const NoticeRecord&) = default;
};
struct Notice {
  static constexpr std::uint64_t kKind = 16;
  std::uint64_t window = 0;
  NoticeRecord notice;
  friend bool operator==(const Notice&, const Notice&) = default;
};

// The app lock's cover: lifted, or worn in one of six core states (0 to 5),
// which travel through the fixed permutation 0, 1, 3, 2, 5, 4.
struct AppLockCoverChanged {
  static constexpr std::uint64_t kKind = 26;
  std::optional<std::uint8_t> worn_state;
  friend bool operator==(const AppLockCoverChanged&, const AppLockCoverChanged&) = default;
};
// The wire number of a worn cover's core state.
[[nodiscard]] std::uint8_t cover_wire_number(std::uint8_t core_state);

struct VeskFigureChanged {
  static constexpr std::uint64_t kKind = 30;
  std::uint64_t figure = 0;
  friend bool operator==(const VeskFigureChanged&, const VeskFigureChanged&) = default;
};
struct VeskCompositorBehind {
  static constexpr std::uint64_t kKind = 31;
  friend bool operator==(const VeskCompositorBehind&, const VeskCompositorBehind&) = default;
};

struct CaptureMount {
  std::vector<std::string> first;
  std::vector<std::string> second;
  std::optional<std::uint64_t> number;
  friend bool operator==(const CaptureMount&, const CaptureMount&) = default;
};
struct CaptureMounted {
  static constexpr std::uint64_t kKind = 50;
  std::uint64_t window = 0;
  CaptureMount mount;
  friend bool operator==(const CaptureMounted&, const CaptureMounted&) = default;
};
struct CaptureWindowVisibility {
  static constexpr std::uint64_t kKind = 51;
  std::uint64_t window = 0;
  bool visible = false;
  friend bool operator==(const CaptureWindowVisibility&, const CaptureWindowVisibility&) = default;
};

// The app icon: a square of side × side pixels, 4 bytes each; or a picture
// shipped with the desktop, by name, at a side. Each case's fields travel in
// an array of their own: [0, [side, pixels]] or [1, [name, side]].
struct IconPixels {
  std::uint32_t side = 0;
  std::vector<std::uint8_t> pixels;
  friend bool operator==(const IconPixels&, const IconPixels&) = default;
};
struct IconNamed {
  std::string name;
  std::uint32_t side = 0;
  friend bool operator==(const IconNamed&, const IconNamed&) = default;
};
struct AppIcon {
  static constexpr std::uint64_t kKind = 76;
  // None returns to the program file's own icon.
  std::optional<std::variant<IconPixels, IconNamed>> picture;
  friend bool operator==(const AppIcon&, const AppIcon&) = default;
};

void encode_message(const Confirmation& m, render::wire::cbor::Output& out);
void encode_message(const Notice& m, render::wire::cbor::Output& out);
void encode_message(const AppLockCoverChanged& m, render::wire::cbor::Output& out);
void encode_message(const VeskFigureChanged& m, render::wire::cbor::Output& out);
void encode_message(const VeskCompositorBehind& m, render::wire::cbor::Output& out);
void encode_message(const CaptureMounted& m, render::wire::cbor::Output& out);
void encode_message(const CaptureWindowVisibility& m, render::wire::cbor::Output& out);
void encode_message(const AppIcon& m, render::wire::cbor::Output& out);

}  // namespace tavrin::drawing_wire
