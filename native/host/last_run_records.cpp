#include "native/host/last_run_records.h"

#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>

#include "core/base/diagnostic_log.h"
#include "core/base/log_writer.h"
#include "core/client-protocol/utf8_lossy.h"
#include "native/host/last_run_end.h"

namespace tavrin::native_host::last_run_end {
namespace {

constexpr std::size_t kLargestRecord = 131072;

// A JSON string with quotes and backslashes escaped and control characters
// as spaces.
void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  std::size_t i = 0;
  while (i < text.size()) {
    const auto step = diagnostic_log::read_code_point(text.substr(i));
    const char32_t c = step.code_point;
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) {
      out += ' ';
    } else {
      out.append(text.substr(i, step.length));
    }
    i += step.length;
  }
  out += '"';
}

std::string stack_json(const std::vector<std::string>& stack) {
  std::string out = "[";
  for (std::size_t i = 0; i < stack.size(); ++i) {
    if (i > 0) out += ',';
    append_json_string(out, stack[i]);
  }
  return out + "]";
}

// Reads at most `kLargestRecord` bytes, then deletes the file.
std::optional<std::string> read_and_remove(const std::string& path, bool& too_long) {
  too_long = false;
  std::optional<std::string> text;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd >= 0) {
    std::string bytes(kLargestRecord + 1, '\0');
    std::size_t filled = 0;
    bool failed = false;
    while (filled < bytes.size()) {
      const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) failed = true;
      if (got <= 0) break;
      filled += static_cast<std::size_t>(got);
    }
    ::close(fd);
    if (!failed && filled > kLargestRecord) {
      too_long = true;
    } else if (!failed) {
      bytes.resize(filled);
      text = std::move(bytes);
    }
  }
  (void)::unlink(path.c_str());
  return text;
}

std::optional<LastRunEnd> read_record(const std::string& path) {
  bool too_long = false;
  auto text = read_and_remove(path, too_long);
  if (too_long) diagnostic_log::log("native", "last_run_end not_of_the_form");
  if (!text) return std::nullopt;
  auto record = parse(client_protocol::utf8_lossy(*text));
  if (!record) diagnostic_log::log("native", "last_run_end not_of_the_form");
  return record;
}

// --- The fatal writers. Everything they touch at crash time is prepared at
// install and never freed.

struct Module {
  std::uintptr_t start = 0;
  std::uintptr_t end = 0;
  char name[65] = {};
};
constexpr std::size_t kMaxModules = 256;
Module g_modules[kMaxModules];
std::size_t g_module_count = 0;

constexpr std::size_t kReserve = 8192;
char g_head[1024];
std::size_t g_head_length = 0;
char g_buffer[kReserve];
int g_fault_fd_flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;
char g_fault_path[4096];
std::atomic<bool> g_taken{false};
std::atomic<bool> g_installed{false};
char g_program_path[4096] = "program";

int note_module(dl_phdr_info* info, std::size_t, void*) {
  if (g_module_count == kMaxModules) return 1;
  Module& module = g_modules[g_module_count];
  std::uintptr_t low = UINTPTR_MAX;
  std::uintptr_t high = 0;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const auto& header = info->dlpi_phdr[i];
    if (header.p_type != PT_LOAD) continue;
    const std::uintptr_t begin = info->dlpi_addr + header.p_vaddr;
    low = std::min(low, begin);
    high = std::max<std::uintptr_t>(high, begin + header.p_memsz);
  }
  if (high == 0) return 0;
  module.start = low;
  module.end = high;
  // The file name after the last "/", or the program's own name.
  const char* path = info->dlpi_name != nullptr && info->dlpi_name[0] != '\0' ? info->dlpi_name : g_program_path;
  const char* slash = std::strrchr(path, '/');
  const char* name = slash != nullptr ? slash + 1 : path;
  std::size_t n = 0;
  for (; name[n] != '\0' && n < 64; ++n) {
    const auto c = static_cast<unsigned char>(name[n]);
    module.name[n] = c >= 33 && c <= 126 ? static_cast<char>(c) : '?';
  }
  module.name[n] = '\0';
  // The module's load base is the offset origin.
  module.start = info->dlpi_addr;
  ++g_module_count;
  return 0;
}

// Appends without allocating; false when the buffer is full.
struct Appender {
  char* out;
  std::size_t capacity;
  std::size_t length = 0;
  bool append(std::string_view text) {
    if (length + text.size() > capacity) return false;
    std::memcpy(out + length, text.data(), text.size());
    length += text.size();
    return true;
  }
  bool append_hex(std::uintptr_t value) {
    char digits[2 * sizeof value];
    std::size_t n = 0;
    do {
      digits[n++] = "0123456789abcdef"[value & 15];
      value >>= 4;
    } while (value != 0);
    char reversed[2 * sizeof value];
    for (std::size_t i = 0; i < n; ++i) reversed[i] = digits[n - 1 - i];
    return append(std::string_view(reversed, n));
  }
  bool append_signed(std::int64_t value) {
    char digits[24];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
    return error == std::errc() && append(std::string_view(digits, static_cast<std::size_t>(end - digits)));
  }
  bool append_stack_line(std::uintptr_t address) {
    for (std::size_t i = 0; i < g_module_count; ++i) {
      const Module& module = g_modules[i];
      if (address >= module.start && address < module.end) {
        return append(module.name) && append("+0x") && append_hex(address - module.start) && append("\n");
      }
    }
    return append("no image\n");
  }
};

// Builds the record for `number` in the reserved buffer and writes it. Gives
// up when another writer holds the record.
void write_fatal_record(std::optional<std::int64_t> number, const void* fault_address) {
  if (!g_installed.load() || g_taken.exchange(true)) return;
  Appender out{g_buffer, kReserve};
  bool fits = out.append(std::string_view(g_head, g_head_length));
  if (number) fits = fits && out.append("number: ") && out.append_signed(*number) && out.append("\n");
  fits = fits && out.append("stack:\n");
  void* frames[64];
  const int count = ::backtrace(frames, 64);
  int written = 0;
  if (fault_address != nullptr) {
    fits = fits && out.append_stack_line(reinterpret_cast<std::uintptr_t>(fault_address));
    ++written;
  }
  for (int i = 0; i < count && written < 64; ++i, ++written) {
    fits = fits && out.append_stack_line(reinterpret_cast<std::uintptr_t>(frames[i]));
  }
  fits = fits && out.append("end of record\n");
  if (!fits) return;
  const int fd = ::open(g_fault_path, g_fault_fd_flags, 0600);
  if (fd < 0) return;
  std::size_t done = 0;
  while (done < out.length) {
    const ssize_t put = ::write(fd, g_buffer + done, out.length - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) break;
    done += static_cast<std::size_t>(put);
  }
  ::fsync(fd);
  ::close(fd);
}

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

void on_fatal_signal(int signal_number, siginfo_t* info, void*) {
  // A signal sent by a process (raise, kill) carries no faulting address.
  const void* address = info == nullptr || info->si_code <= 0 ? nullptr : info->si_addr;
  write_fatal_record(signal_number, address);
  // Hand the signal on to the default action, which ends the process.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  ::sigemptyset(&fallback.sa_mask);
  ::sigaction(signal_number, &fallback, nullptr);
  ::raise(signal_number);
}

std::terminate_handler g_previous_terminate = nullptr;

// An exception nobody caught: its record is written first, so the abort
// that follows finds the record taken and leaves it.
void on_terminate() {
  write_fatal_record(std::nullopt, nullptr);
  if (g_previous_terminate != nullptr) g_previous_terminate();
  std::abort();
}

}  // namespace

std::optional<LastRunEnd> parse(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) break;
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  if (text.empty() || text.back() != '\n' || lines.empty() || lines.back() != "end of record") {
    LastRunEnd cut;
    cut.road = "cut record";
    cut.details = "{\"road\":\"cut record\",\"stack\":[]}";
    return cut;
  }
  if (lines.front() != "tavrin-last-run-end 1") return std::nullopt;
  std::optional<std::string> kind, road, app_build, os_version;
  std::optional<std::int64_t> number;
  std::optional<double> seconds;
  bool has_stack = false;
  std::vector<std::string> stack;
  const std::size_t last = lines.size() - 1;
  std::size_t i = 1;
  for (; i < last; ++i) {
    const std::string_view line = lines[i];
    if (line == "stack:") {
      has_stack = true;
      ++i;
      break;
    }
    const std::size_t colon = line.find(": ");
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string_view key = line.substr(0, colon);
    const std::string_view value = line.substr(colon + 2);
    if (key == "kind") {
      kind = std::string(value);
    } else if (key == "road") {
      road = std::string(value);
    } else if (key == "app_build") {
      app_build = std::string(value);
    } else if (key == "os_version") {
      os_version = std::string(value);
    } else if (key == "number") {
      std::string_view digits = value;
      if (digits.starts_with('+')) digits.remove_prefix(1);
      std::int64_t parsed = 0;
      const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), parsed);
      if (digits.empty() || digits.starts_with('-') != value.starts_with('-') || error != std::errc() ||
          end != digits.data() + digits.size()) {
        return std::nullopt;
      }
      number = parsed;
    } else if (key == "seconds") {
      char* end = nullptr;
      const std::string copy(value);
      const double parsed = std::strtod(copy.c_str(), &end);
      if (copy.empty() || end != copy.c_str() + copy.size()) return std::nullopt;
      seconds = parsed;
    } else {
      return std::nullopt;
    }
  }
  for (; has_stack && i < last; ++i) stack.emplace_back(lines[i]);
  if (!app_build || !os_version || !kind) return std::nullopt;
  LastRunEnd record;
  record.app_build = *app_build;
  record.os_version = *os_version;
  if (*kind == "crash") {
    if (!road || !has_stack) return std::nullopt;
    record.kind = number ? LastRunEnd::Kind::crash_with_number : LastRunEnd::Kind::crash;
    record.number = number.value_or(0);
    record.road = *road;
    record.details = "{\"road\":";
    append_json_string(record.details, *road);
    record.details += ",\"stack\":" + stack_json(stack) + "}";
    return record;
  }
  if (*kind == "hang") {
    if (!seconds || !std::isfinite(*seconds) || *seconds < 0) return std::nullopt;
    record.kind = LastRunEnd::Kind::hang;
    record.seconds = *seconds;
    if (has_stack) record.details = "{\"stack\":" + stack_json(stack) + "}";
    return record;
  }
  return std::nullopt;
}

std::vector<LastRunEnd> take_at_start(const std::string& fault_path, const std::string& hang_path) {
  std::vector<LastRunEnd> records;
  if (auto hang = read_record(hang_path)) records.push_back(*std::move(hang));
  if (auto fault = read_record(fault_path)) records.push_back(*std::move(fault));
  return records;
}

std::string stack_line_of(std::uintptr_t address) {
  char line[128];
  Appender out{line, sizeof line};
  if (!out.append_stack_line(address)) return "no image";
  return std::string(line, out.length - 1);
}

void install_fatal_writers(const std::string& fault_path, std::string_view app_build, std::string_view os_version) {
  static std::once_flag once;
  std::call_once(once, [&] {
    if (fault_path.size() >= sizeof g_fault_path) return;
    std::memcpy(g_fault_path, fault_path.c_str(), fault_path.size() + 1);
    std::string head = "tavrin-last-run-end 1\nkind: crash\napp_build: " + clean_line(app_build) +
                       "\nos_version: " + clean_line(os_version) + "\nroad: unhandled exception\n";
    if (head.size() > sizeof g_head) return;
    std::memcpy(g_head, head.data(), head.size());
    g_head_length = head.size();
    const ssize_t length = ::readlink("/proc/self/exe", g_program_path, sizeof g_program_path - 1);
    if (length > 0) g_program_path[length] = '\0';
    ::dl_iterate_phdr(note_module, nullptr);
    // The first backtrace loads the unwinder; do it now, not in a handler.
    void* warm[1];
    (void)::backtrace(warm, 1);
    static char alternate_stack[64 * 1024];
    stack_t stack{};
    stack.ss_sp = alternate_stack;
    stack.ss_size = sizeof alternate_stack;
    (void)::sigaltstack(&stack, nullptr);
    for (const int signal_number : kFatalSignals) {
      struct sigaction action {};
      action.sa_sigaction = on_fatal_signal;
      action.sa_flags = SA_SIGINFO | SA_ONSTACK;
      ::sigemptyset(&action.sa_mask);
      ::sigaction(signal_number, &action, nullptr);
    }
    g_previous_terminate = std::set_terminate(on_terminate);
    g_installed.store(true);
  });
}

}  // namespace tavrin::native_host::last_run_end
