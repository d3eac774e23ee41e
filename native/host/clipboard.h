#pragma once

// The thread "clipboard-owner": it owns the window through which the app
// writes and reads the clipboard (platform/os-services' X clipboard), and
// serves the clipboard write port of the OS ports record and the live
// view's paste.
//
// Any thread: write_text, read_text, end.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "core/app-binding/app_core/os_ports.h"
#include "core/app-binding/app_core/thread_ending.h"
#include "core/base/expected.h"

namespace tavrin::platform {
class XClipboard;
}  // namespace tavrin::platform

namespace tavrin::native_host {

class Clipboard final : public app_core::ClipboardWritePort {
 public:
  // Starts the thread and waits until its window stands. Refusals: "the OS
  // gave no thread for the clipboard: {}", "the clipboard thread ended
  // before its window stood", or the thread's own failure text. Without a
  // display the thread stands with no clipboard (logged), and every write
  // answers false.
  [[nodiscard]] static Expected<std::shared_ptr<Clipboard>> start();
  ~Clipboard() override;

  bool write_text(std::string text) override;
  // The clipboard's text, waiting at most `limit` for its owner; none when
  // it holds no text.
  [[nodiscard]] std::optional<std::string> read_text(std::chrono::milliseconds limit);
  void end();
  [[nodiscard]] const std::shared_ptr<app_core::ThreadEnding>& ending() const { return ending_; }

 private:
  Clipboard() = default;
  std::shared_ptr<platform::XClipboard> clipboard_;
  std::shared_ptr<app_core::ThreadEnding> ending_;
};

}  // namespace tavrin::native_host
