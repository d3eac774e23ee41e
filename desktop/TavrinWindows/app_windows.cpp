#include "desktop/TavrinWindows/app_windows.h"

#include "desktop/WireBytes/overloaded.h"

namespace tavrin::desktop::windows {
namespace {

namespace dw = session::dw;

// Which message of the app windows' share this build does not draw yet.
const char* unbuilt_message(const dw::ToDrawing& message) {
  namespace td = dw::to_drawing;
  return std::visit(Overloaded{
                        [](const td::AlertConfirmation&) { return "an alert that asks for a confirmation"; },
                        [](const td::AlertNotice&) { return "an alert notice"; },
                        [](const td::TextShare&) { return "a text share"; },
                        [](const td::AppLockCoverChanged&) { return "the app-lock cover"; },
                        [](const td::WindowAppearance&) { return "the window appearance"; },
                        [](const td::AppIcon&) { return "the app icon"; },
                        [](const td::IssueMediaPick&) { return "a pick of issue media"; },
                        [](const td::CaptureMounted&) { return "a capture mount"; },
                        [](const td::ChatFile&) { return "a chat file surface"; },
                        [](const auto&) { return "a message"; },
                    },
                    message);
}

}  // namespace

AppWindows::AppWindows(GtkApplication* application, std::function<void()> no_window_is_left)
    : application_(application), no_window_is_left_(std::move(no_window_is_left)) {}

AppWindows::~AppWindows() { close_all(); }

GtkWidget* AppWindows::add_window(std::uint64_t id, const char* title, int width, int height) {
  GtkWidget* window = gtk_application_window_new(application_);
  gtk_window_set_title(GTK_WINDOW(window), title);
  gtk_window_set_default_size(GTK_WINDOW(window), width, height);
  g_object_set_data(G_OBJECT(window), "tavrin-window-id", reinterpret_cast<gpointer>(id));
  g_signal_connect(window, "delete-event", G_CALLBACK(&AppWindows::on_delete), this);
  windows_[id] = window;
  return window;
}

void AppWindows::open_main(int width, int height) {
  if (windows_.count(kMainWindow) != 0) return;
  GtkWidget* window = add_window(kMainWindow, kMainWindowTitle, width, height);
  g_signal_connect(window, "notify::is-active", G_CALLBACK(&AppWindows::on_active_changed), this);
  // TODO: the main window's content (the screen instances the core renders,
  // drawn by the render tree's window host) is not drawn yet.
  gtk_widget_show_all(window);
  gtk_window_present(GTK_WINDOW(window));
}

void AppWindows::show_refused_start(const std::string& text) {
  GtkWidget* window = add_window(next_id_++, kMainWindowTitle, 560, 200);
  GtkWidget* label = gtk_label_new(text.c_str());
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_selectable(GTK_LABEL(label), TRUE);
  gtk_widget_set_margin_start(label, 24);
  gtk_widget_set_margin_end(label, 24);
  gtk_container_add(GTK_CONTAINER(window), label);
  gtk_widget_show_all(window);
  gtk_window_present(GTK_WINDOW(window));
}

gboolean AppWindows::on_delete(GtkWidget* widget, GdkEvent*, gpointer self) {
  DrawingThread::run("a window was closed by the OS", [&] { static_cast<AppWindows*>(self)->closed_by_the_os(widget); });
  // The window is destroyed by the registry, not by GTK's default.
  return TRUE;
}

void AppWindows::closed_by_the_os(GtkWidget* window) {
  const auto id = reinterpret_cast<std::uintptr_t>(g_object_get_data(G_OBJECT(window), "tavrin-window-id"));
  windows_.erase(id);
  gtk_widget_destroy(window);
  if (windows_.empty() && !closing_all_ && no_window_is_left_) no_window_is_left_();
}

void AppWindows::close_all() {
  closing_all_ = true;
  auto windows = std::move(windows_);
  windows_.clear();
  for (auto& [id, window] : windows) gtk_widget_destroy(window);
  closing_all_ = false;
}

void AppWindows::on_active_changed(GObject*, GParamSpec*, gpointer self) {
  DrawingThread::run("a window came to the front or left it", [&] { static_cast<AppWindows*>(self)->tell_activity(); });
}

void AppWindows::tell_activity() {
  if (session_ == nullptr || session_->disposed()) return;
  const auto main = windows_.find(kMainWindow);
  const bool active = main != windows_.end() && gtk_window_is_active(GTK_WINDOW(main->second));
  if (told_active_ == active) return;
  told_active_ = active;
  session_->tell(session_->writer().app_activity(active ? dw::AppActivity::Active : dw::AppActivity::Inactive));
}

void AppWindows::receive(const ActivationCarried& carried) {
  if (session_ == nullptr || session_->disposed()) return;
  std::visit(Overloaded{
                 [](const carried::Nothing&) {},
                 [this](const carried::Link& link) {
                   // TODO: the link's outcome (a web sign-in that returned) is not acted on yet.
                   (void)session_->ask(session_->writer().link_received(link.address));
                 },
                 [this](const carried::Share& share) {
                   // TODO: shared files are handed to the core once the share face stands.
                   session_->tell(session_->writer().drawing_fault(
                       "a share of " + std::to_string(share.places.size()) +
                       " places was not applied: this build of the desktop takes no shares yet"));
                 },
             },
             carried);
}

std::unique_ptr<session::IInstanceSurface> AppWindows::stand(dw::WindowId, dw::ScreenInstanceNumber,
                                                             session::RenderMirror&, session::ScreenInstanceReports&) {
  // TODO: an instance in an open window stands in that window's items (the
  // render tree's window host); until then its mirror is kept up to date and
  // nothing draws it.
  return nullptr;
}

void AppWindows::apply_window_change(dw::WindowId window, const render_wire::WindowChange&) {
  // TODO: window changes (title, size, placement) are applied with the window items.
  if (session_ != nullptr) session_->not_applied(window, "this build of the desktop applies no window changes yet");
}

void AppWindows::bring_main_window_forward() {
  const auto main = windows_.find(kMainWindow);
  if (main != windows_.end()) gtk_window_present(GTK_WINDOW(main->second));
}

void AppWindows::account_ended() {
  // TODO: the windows of the ended account close with the window items.
}

void AppWindows::received(const dw::ToDrawing& message) {
  if (session_ == nullptr || session_->disposed()) return;
  // TODO: alerts, appearance, icons, text shares, app-lock covers, issue media
  // picks, capture mounts and chat file surfaces are drawn with the window items.
  session_->tell(session_->writer().drawing_fault(std::string(unbuilt_message(message)) +
                                                  " was not applied: this build of the desktop draws none yet"));
}

}  // namespace tavrin::desktop::windows
