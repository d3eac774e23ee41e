#include "native/host/clipboard.h"

#include <future>
#include <variant>

#include "core/base/diagnostic_log.h"
#include "native/host/native_threads.h"
#include "platform/os-services/x_clipboard.h"

namespace tavrin::native_host {

Expected<std::shared_ptr<Clipboard>> Clipboard::start() {
  auto clipboard = std::shared_ptr<Clipboard>(new Clipboard());
  clipboard->clipboard_ = std::make_shared<platform::XClipboard>();
  using Standing = std::variant<platform::XClipboard::Stood, std::string>;
  auto stood = std::make_shared<std::promise<Standing>>();
  auto standing = stood->get_future();
  auto ending = start_named_thread("clipboard-owner", [served = clipboard->clipboard_, stood] {
    auto told = stood;
    served->serve(
        [&](platform::XClipboard::Stood how) {
          told->set_value(how);
          told.reset();
        },
        [&](std::string failure) {
          told->set_value(std::move(failure));
          told.reset();
        });
  });
  stood.reset();
  if (!ending) return fail("native", "the OS gave no thread for the clipboard: " + ending.error().message);
  clipboard->ending_ = *std::move(ending);
  Standing result;
  try {
    result = standing.get();
  } catch (const std::future_error&) {
    return fail("native", "the clipboard thread ended before its window stood");
  }
  if (auto* failure = std::get_if<std::string>(&result)) return fail("native", *failure);
  if (std::get<platform::XClipboard::Stood>(result) == platform::XClipboard::Stood::no_display) {
    diagnostic_log::log("native", "clipboard display=none");
  }
  return clipboard;
}

Clipboard::~Clipboard() { end(); }

bool Clipboard::write_text(std::string text) {
  const bool written = clipboard_->write_text(std::move(text));
  if (!written) diagnostic_log::log("native", "clipboard write not_taken");
  return written;
}

std::optional<std::string> Clipboard::read_text(std::chrono::milliseconds limit) {
  return clipboard_->read_text(limit);
}

void Clipboard::end() {
  if (clipboard_) clipboard_->quit();
}

}  // namespace tavrin::native_host
