#pragma once

// The X clipboard (the CLIPBOARD selection) served from a window of its
// own: `XClipboard::serve` runs on the thread that owns the window, takes
// the text to offer and the reads asked by other threads, and answers other
// programs' requests for the offered text (UTF8_STRING, STRING, TEXT and
// the TARGETS list). Texts too large for one property are not offered.
//
// Any thread: write_text, read_text, quit. The serving thread: serve.

#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace tavrin::platform {

class XClipboard {
 public:
  XClipboard();
  ~XClipboard();
  XClipboard(const XClipboard&) = delete;
  XClipboard& operator=(const XClipboard&) = delete;

  // What the serving thread came to: its window stands on a display, or
  // there is no display (then every write answers false and every read
  // none), or the failure's text.
  enum class Stood : std::uint8_t { window, no_display };

  // Runs until `quit`: opens the display, makes the window, calls `stood`,
  // then serves. A failure to make the window is handed to `failed`.
  void serve(const std::function<void(Stood)>& stood, const std::function<void(std::string)>& failed);

  // Offers the text as the clipboard's content; true once this window owns
  // the selection. Waits for the serving thread; false when it has ended.
  [[nodiscard]] bool write_text(std::string text);
  // The clipboard's text: this window's own, or asked of the owner, waiting
  // at most `limit` for its answer; none when there is no text.
  [[nodiscard]] std::optional<std::string> read_text(std::chrono::milliseconds limit);

  void quit();

 private:
  struct Request {
    enum class Kind : std::uint8_t { write, read } kind = Kind::write;
    std::string text;
    std::chrono::milliseconds limit{0};
    std::promise<std::optional<std::string>> answer;
  };
  std::optional<std::string> ask(Request request);
  void wake();

  std::mutex mutex_;
  std::deque<Request> requests_;  // guarded by mutex_
  bool serving_ = false;          // guarded by mutex_
  bool quit_ = false;             // guarded by mutex_
  int wake_fd_ = -1;              // an eventfd the serving thread polls
};

}  // namespace tavrin::platform
