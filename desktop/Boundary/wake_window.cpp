#include "desktop/Boundary/wake_window.h"

#include <glib-unix.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

#include "desktop/Boundary/boundary_fault.h"

namespace tavrin::desktop::boundary {

WakeWindow::WakeWindow(GMainContext* context, std::function<void()> woken) : woken_(std::move(woken)) {
  fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK | EFD_SEMAPHORE);
  if (fd_ < 0) throw BoundaryException(fault::OsFailure{"eventfd", errno});
  source_ = g_unix_fd_source_new(fd_, G_IO_IN);
  g_source_set_priority(source_, G_PRIORITY_DEFAULT);
  g_source_set_name(source_, "the wake of the core");
  g_source_set_callback(source_, reinterpret_cast<GSourceFunc>(reinterpret_cast<void (*)()>(&WakeWindow::readable)),
                        this, nullptr);
  g_source_attach(source_, context);
}

WakeWindow::~WakeWindow() { detach(); }

gboolean WakeWindow::readable(gint fd, GIOCondition, gpointer self) {
  auto* window = static_cast<WakeWindow*>(self);
  std::uint64_t count = 0;
  const ssize_t got = ::read(fd, &count, sizeof count);
  if (got != static_cast<ssize_t>(sizeof count)) {
    // Nothing to read (another dispatch took it) is no wake; any other
    // failure leaves the source in place for the next write.
    return G_SOURCE_CONTINUE;
  }
  if (window->woken_) window->woken_();
  return G_SOURCE_CONTINUE;
}

void WakeWindow::post() {
  const std::uint64_t one = 1;
  if (::write(fd_, &one, sizeof one) != static_cast<ssize_t>(sizeof one)) {
    throw BoundaryException(fault::OsFailure{"write", errno});
  }
}

void WakeWindow::detach() {
  if (source_ == nullptr) return;
  g_source_destroy(source_);
  g_source_unref(source_);
  source_ = nullptr;
}

void WakeWindow::close() {
  detach();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace tavrin::desktop::boundary
