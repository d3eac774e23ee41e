#pragma once

// The telemetry fields of an app diagnostic: an abnormal end or stall of the
// application (a crash or hang of the previous run, or a hang while running)
// as the fixed list of twelve fields of the event "app_diagnostic". The keys,
// their order and the value rules are what the backend reads.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/client-protocol/telemetry.h"

namespace tavrin::app_binding::app_diagnostic {

enum class Kind : std::uint8_t { crash = 0, hang = 1, cpu_exception = 2, disk_write = 3, exception = 4 };

[[nodiscard]] std::string_view kind_name(Kind kind);
// The kind of a name; none for another text.
[[nodiscard]] std::optional<Kind> kind_of(std::string_view name);

struct Diagnostic {
  Kind kind = Kind::crash;
  // crash
  std::optional<std::int64_t> exception_type;
  std::optional<std::int64_t> signal;
  std::optional<std::string> termination_reason;
  std::optional<std::pair<std::string, std::string>> exception_pair;  // name, class
  // hang
  double hang_seconds = 0;
  // exception
  std::string exception_name;
  std::string exception_class;
  bool process_ended = false;
  // every kind
  std::string app_build;
  std::string os_version;
  std::string call_stack;  // bytes, normally UTF-8
};

// The twelve fields, in order: kind, app_build, os_version, exception_type,
// signal, termination_reason, exception_name, exception_class,
// process_ended, hang_duration_s, callstack_sha256, callstack_head.
[[nodiscard]] std::vector<client_protocol::TelemetryField> telemetry_fields(const Diagnostic& diagnostic);

// An exception name or class: its first 128 characters, each that is not an
// ASCII letter, digit or "." replaced by "_".
[[nodiscard]] std::string cleaned_name(std::string_view text);
// Halves away from zero, to one decimal place.
[[nodiscard]] double rounded_tenths(double seconds);
// The first 2048 characters of the bytes read as UTF-8, each invalid
// sequence replaced by U+FFFD.
[[nodiscard]] std::string stack_head(std::string_view bytes);

}  // namespace tavrin::app_binding::app_diagnostic
