#include "native/host/last_run_end.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <chrono>
#include <mutex>

#include "core/base/diagnostic_log.h"
#include "core/base/log_writer.h"

namespace tavrin::native_host::last_run_end {
namespace {

struct WritePlace {
  std::string fault_path;
  std::string app_build;
  std::string os_version;
};

std::once_flag place_once;
std::atomic<const WritePlace*> place{nullptr};
std::mutex record_lock;

bool is_space(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::string clean_line(std::string_view text) {
  std::string out;
  std::size_t utf16_units = 0;
  while (!text.empty()) {
    const auto step = diagnostic_log::read_code_point(text);
    const std::size_t units = step.code_point >= 0x10000 ? 2 : 1;
    if (utf16_units + units > 512) break;
    utf16_units += units;
    const char32_t c = step.code_point;
    if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) {
      out += ' ';
    } else {
      out.append(text.substr(0, step.length));
    }
    text.remove_prefix(step.length);
  }
  std::size_t first = 0;
  while (first < out.size() && is_space(out[first])) ++first;
  std::size_t last = out.size();
  while (last > first && is_space(out[last - 1])) --last;
  return out.substr(first, last - first);
}

std::string format_crash(std::string_view road, std::optional<std::int64_t> number,
                         const std::vector<std::string>& lines, std::string_view app_build,
                         std::string_view os_version) {
  std::string text = "tavrin-last-run-end 1\nkind: crash\n";
  text += "app_build: " + clean_line(app_build) + "\n";
  text += "os_version: " + clean_line(os_version) + "\n";
  text += "road: " + clean_line(road) + "\n";
  if (number) text += "number: " + std::to_string(*number) + "\n";
  text += "stack:\n";
  for (std::size_t i = 0; i < lines.size() && i < kMaxLines; ++i) text += clean_line(lines[i]) + "\n";
  text += "end of record\n";
  return text;
}

SplitLines split_lines(std::string_view text) {
  SplitLines split;
  while (true) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (end != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string cleaned = clean_line(line);
    if (!cleaned.empty()) {
      bool taken = false;
      constexpr std::string_view kHresult = "hresult ";
      if (!split.number && cleaned.starts_with(kHresult)) {
        std::string_view value = std::string_view(cleaned).substr(kHresult.size());
        if (!value.empty() && value.front() == '+') value.remove_prefix(1);
        std::int64_t number = 0;
        const auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
        if (ec == std::errc() && ptr == value.data() + value.size() && !value.empty() &&
            value.front() != '+') {
          split.number = number;
          taken = true;
        }
      }
      if (!taken && split.lines.size() < kMaxLines) split.lines.push_back(std::move(cleaned));
    }
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return split;
}

namespace {

// Writes the text whole to the path (created or truncated, mode 0600) and
// flushes it to disk; answers 0 or the OS error.
int write_flushed(const std::string& path, std::string_view text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  int failure = 0;
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      failure = errno;
      break;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  if (failure == 0 && ::fsync(fd) != 0) failure = errno;
  ::close(fd);
  return failure;
}

}  // namespace

void set_write_place(std::string fault_path, std::string app_build, std::string os_version) {
  std::call_once(place_once, [&] {
    place.store(new WritePlace{std::move(fault_path), std::move(app_build), std::move(os_version)});
  });
}

void write_fault(std::string_view road, std::optional<std::int64_t> number,
                 const std::vector<std::string>& lines, LockTaking taking) {
  const WritePlace* where = place.load();
  if (where == nullptr) return;
  const std::string text = format_crash(road, number, lines, where->app_build, where->os_version);
  std::unique_lock lock(record_lock, std::defer_lock);
  if (taking == LockTaking::wait) {
    lock.lock();
  } else if (!lock.try_lock()) {
    return;
  }
  const int failure = write_flushed(where->fault_path, text);
  lock.unlock();
  if (failure != 0) {
    diagnostic_log::log("native", "last_run_end not_written code=" + std::to_string(failure));
    diagnostic_log::wait(std::chrono::steady_clock::now() + std::chrono::seconds(30));
  }
}

namespace {
std::once_flag hang_once;
std::atomic<const std::string*> hang_place{nullptr};
}  // namespace

std::string format_hang(double seconds, const std::optional<std::vector<std::string>>& stack,
                        std::string_view app_build, std::string_view os_version) {
  char number[64];
  std::snprintf(number, sizeof number, "%.1f", seconds);
  std::string text = "tavrin-last-run-end 1\nkind: hang\n";
  text += "app_build: " + clean_line(app_build) + "\n";
  text += "os_version: " + clean_line(os_version) + "\n";
  text += "seconds: " + std::string(number) + "\n";
  text += "stack:\n";
  if (!stack) {
    text += "stack not taken\n";
  } else {
    for (std::size_t i = 0; i < stack->size() && i < kMaxLines; ++i) text += clean_line((*stack)[i]) + "\n";
  }
  text += "end of record\n";
  return text;
}

void set_hang_place(std::string hang_path) {
  std::call_once(hang_once, [&] { hang_place.store(new std::string(std::move(hang_path))); });
}

std::optional<std::pair<std::string, std::string>> build_and_os() {
  const WritePlace* where = place.load();
  if (where == nullptr) return std::nullopt;
  return std::pair{where->app_build, where->os_version};
}

void write_hang(double seconds, const std::optional<std::vector<std::string>>& stack) {
  const WritePlace* where = place.load();
  const std::string* path = hang_place.load();
  if (where == nullptr || path == nullptr) return;
  const std::string text = format_hang(seconds, stack, where->app_build, where->os_version);
  const std::string companion = *path + ".new";
  int failure = write_flushed(companion, text);
  if (failure == 0 && ::rename(companion.c_str(), path->c_str()) != 0) failure = errno;
  if (failure != 0) ::unlink(companion.c_str());
  if (failure != 0) diagnostic_log::log("native", "last_run_end not_written code=" + std::to_string(failure));
}

void remove_hang() {
  if (const std::string* path = hang_place.load()) ::unlink(path->c_str());
}

}  // namespace tavrin::native_host::last_run_end
