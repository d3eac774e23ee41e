#include "native/host/saved_shells.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>

#include "core/base/diagnostic_log.h"

namespace tavrin::native_host {
namespace {

void log(const std::string& text) { diagnostic_log::log("native", "saved_shells " + text); }

// The canonical decimal text of an unsigned 64-bit number.
std::optional<std::uint64_t> read_window_number(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (std::to_string(value) != text) return std::nullopt;
  return value;
}

}  // namespace

Expected<Shells, std::string> parse_saved_shells(const std::vector<std::string_view>& lines) {
  Shells shells;
  std::optional<std::uint64_t> previous;
  for (const std::string_view line : lines) {
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos) return tl::unexpected(std::string("line"));
    const auto window = read_window_number(line.substr(0, space));
    auto bytes = read_lower_hex(line.substr(space + 1));
    if (!window || !bytes) return tl::unexpected(std::string("line"));
    if (previous && *window <= *previous) return tl::unexpected(std::string("order"));
    previous = window;
    shells.emplace(*window, *std::move(bytes));
  }
  return shells;
}

std::string saved_shells_text(const Shells& shells) {
  std::string text(kSavedShellsFile.first_line);
  text += '\n';
  for (const auto& [window, shell] : shells) text += std::to_string(window) + " " + lower_hex(shell) + "\n";
  return text;
}

Expected<std::unique_ptr<SavedShells>> SavedShells::load(const std::filesystem::path& path) {
  auto given = read_kept_file<Shells>(kSavedShellsFile, path, parse_saved_shells).value_or(Shells{});
  // The last run's file is consumed now: a run that crashes before keeping
  // a shell leaves none behind. A file that stays gives nothing.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    log("not_removed code=" + std::to_string(errno));
    given.clear();
  }
  TAVRIN_TRY_ASSIGN(auto file, KeptFile::start(std::string(kSavedShellsFile.subject), path));
  return std::unique_ptr<SavedShells>(new SavedShells(std::move(given), std::move(file)));
}

std::optional<std::vector<std::uint8_t>> SavedShells::give(std::uint64_t window) {
  std::lock_guard lock(mutex_);
  auto found = given_.find(window);
  if (found == given_.end()) return std::nullopt;
  auto shell = std::move(found->second);
  given_.erase(found);
  log("given window=" + std::to_string(window) + " bytes=" + std::to_string(shell.size()));
  return shell;
}

void SavedShells::keep(std::uint64_t window, std::optional<std::vector<std::uint8_t>> shell) {
  std::lock_guard lock(mutex_);
  if (!shell) {
    if (kept_.erase(window) == 0) return;
    log("void window=" + std::to_string(window));
    rewrite_locked();
    return;
  }
  auto found = kept_.find(window);
  if (found != kept_.end() && found->second == *shell) return;
  log("kept window=" + std::to_string(window) + " bytes=" + std::to_string(shell->size()));
  kept_[window] = *std::move(shell);
  rewrite_locked();
}

void SavedShells::account_ended() {
  std::lock_guard lock(mutex_);
  given_.clear();
  kept_.clear();
  log("void account_ended");
  file_->replace(std::nullopt);
}

void SavedShells::rewrite_locked() {
  if (kept_.empty()) {
    file_->replace(std::nullopt);
    return;
  }
  std::string text = saved_shells_text(kept_);
  if (text.size() > kSavedShellsFile.largest) {
    log("too_long");
    file_->replace(std::nullopt);
    return;
  }
  file_->replace(std::move(text));
}

}  // namespace tavrin::native_host
