#include "core/app-binding/app_diagnostic_fields.h"

#include <cmath>

#include "core/client-protocol/identifiers.h"

namespace tavrin::app_binding::app_diagnostic {
namespace {

using client_protocol::TelemetryField;
using client_protocol::TelemetryValue;

constexpr std::size_t kNameCharacters = 128;
constexpr std::size_t kHeadCharacters = 2048;
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The length of the well-formed UTF-8 sequence at `at`, or 0 when none
// starts there (the maximal-subpart rule then replaces one byte at a time
// of an ill-formed prefix; one replacement per maximal invalid subpart).
std::size_t sequence_length(std::string_view text, std::size_t at, std::size_t& invalid_length) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  invalid_length = 1;
  if (lead < 0x80) return 1;
  std::size_t need = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  for (std::size_t i = 1; i <= need; ++i) {
    if (at + i >= text.size()) {
      invalid_length = i;
      return 0;
    }
    const unsigned char next = byte(at + i);
    const unsigned char lo = i == 1 ? low : 0x80;
    const unsigned char hi = i == 1 ? high : 0xBF;
    if (next < lo || next > hi) {
      invalid_length = i;
      return 0;
    }
  }
  return need + 1;
}

std::string decimal(std::int64_t value) { return std::to_string(value); }

// Walks the first `limit` characters of the bytes read as UTF-8: `take` gets
// each well-formed character's bytes, or an empty view for each maximal
// invalid subpart.
template <class Take>
void for_each_character(std::string_view bytes, std::size_t limit, Take take) {
  std::size_t taken = 0;
  for (std::size_t at = 0; at < bytes.size() && taken < limit; ++taken) {
    std::size_t invalid = 1;
    const std::size_t length = sequence_length(bytes, at, invalid);
    take(length == 0 ? std::string_view() : bytes.substr(at, length));
    at += length == 0 ? invalid : length;
  }
}

}  // namespace

std::string_view kind_name(Kind kind) {
  switch (kind) {
    case Kind::crash:
      return "crash";
    case Kind::hang:
      return "hang";
    case Kind::cpu_exception:
      return "cpu_exception";
    case Kind::disk_write:
      return "disk_write";
    case Kind::exception:
      return "exception";
  }
  return "crash";
}

std::optional<Kind> kind_of(std::string_view name) {
  for (const Kind kind : {Kind::crash, Kind::hang, Kind::cpu_exception, Kind::disk_write, Kind::exception}) {
    if (kind_name(kind) == name) return kind;
  }
  return std::nullopt;
}

std::string cleaned_name(std::string_view text) {
  std::string out;
  for_each_character(text, kNameCharacters, [&out](std::string_view character) {
    const char c = character.size() == 1 ? character[0] : '_';
    const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.';
    out.push_back(kept ? c : '_');
  });
  return out;
}

double rounded_tenths(double seconds) { return std::round(seconds * 10.0) / 10.0; }

std::string stack_head(std::string_view bytes) {
  std::string out;
  for_each_character(bytes, kHeadCharacters, [&out](std::string_view character) {
    out.append(character.empty() ? kReplacement : character);
  });
  return out;
}

std::vector<TelemetryField> telemetry_fields(const Diagnostic& d) {
  const bool crash = d.kind == Kind::crash;
  const bool exception = d.kind == Kind::exception;
  std::string name;
  std::string klass;
  if (exception) {
    name = cleaned_name(d.exception_name);
    klass = cleaned_name(d.exception_class);
  } else if (crash && d.exception_pair) {
    name = cleaned_name(d.exception_pair->first);
    klass = cleaned_name(d.exception_pair->second);
  }
  std::vector<TelemetryField> fields;
  fields.push_back({"kind", TelemetryValue::text(kind_name(d.kind))});
  fields.push_back({"app_build", TelemetryValue::text(d.app_build)});
  fields.push_back({"os_version", TelemetryValue::text(d.os_version)});
  fields.push_back(
      {"exception_type", TelemetryValue::text(crash && d.exception_type ? decimal(*d.exception_type) : "")});
  fields.push_back({"signal", TelemetryValue::text(crash && d.signal ? decimal(*d.signal) : "")});
  fields.push_back({"termination_reason",
                    TelemetryValue::text(crash && d.termination_reason ? *d.termination_reason : "")});
  fields.push_back({"exception_name", TelemetryValue::text(name)});
  fields.push_back({"exception_class", TelemetryValue::text(klass)});
  fields.push_back({"process_ended", exception ? TelemetryValue::boolean(d.process_ended) : TelemetryValue::null()});
  fields.push_back({"hang_duration_s", d.kind == Kind::hang ? TelemetryValue::number(rounded_tenths(d.hang_seconds))
                                                            : TelemetryValue::null()});
  fields.push_back({"callstack_sha256", TelemetryValue::text(client_protocol::sha256_hex(d.call_stack))});
  fields.push_back({"callstack_head", TelemetryValue::text(stack_head(d.call_stack))});
  return fields;
}

}  // namespace tavrin::app_binding::app_diagnostic
