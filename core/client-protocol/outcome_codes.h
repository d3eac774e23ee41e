#pragma once

// Code texts other components write into failure records and log lines: the
// failures of the device key store of sign-in and user confirmation, and the
// outcome of the pending file writes before the host sleeps ("files=" of the
// "host presence away" line), whose I/O failures are named by error class.
//
// Pure; any thread.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace tavrin::client_protocol {

struct KeyStoreError {
  struct Unavailable {};
  struct Invalidated {};
  struct Platform {
    std::string detail;  // from the operating system
  };
  std::variant<Unavailable, Invalidated, Platform> value;

  // "unavailable", "invalidated", or "platform:" and the detail made safe
  // (`safe_code_text`).
  [[nodiscard]] std::string code() const;
};

// The operating system's I/O error classes.
enum class IoErrorKind : std::uint8_t {
  not_found, permission_denied, connection_refused, connection_reset, host_unreachable, network_unreachable,
  connection_aborted, not_connected, addr_in_use, addr_not_available, network_down, broken_pipe, already_exists,
  would_block, not_a_directory, is_a_directory, directory_not_empty, read_only_filesystem,
  stale_network_file_handle, invalid_input, invalid_data, timed_out, write_zero, storage_full, not_seekable,
  quota_exceeded, file_too_large, resource_busy, executable_file_busy, deadlock, crosses_devices, too_many_links,
  invalid_filename, argument_list_too_long, interrupted, unsupported, unexpected_eof, out_of_memory, other,
  uncategorized,
};

// "io_not_found" … "io_other"; "io_uncategorized" for every other class.
[[nodiscard]] std::string_view io_error_text(IoErrorKind kind);
// The class of an errno value; "uncategorized" for one without a class.
[[nodiscard]] IoErrorKind io_error_kind(int error_number);

struct FilesOutcome {
  struct Written {};
  struct Left {};
  struct Unopened {
    IoErrorKind kind = IoErrorKind::uncategorized;
  };
  std::variant<Written, Left, Unopened> value;

  // "written", "left", or "unopened:" and the I/O class's text.
  [[nodiscard]] std::string text() const;
};

}  // namespace tavrin::client_protocol
