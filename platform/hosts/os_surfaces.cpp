#include "platform/hosts/os_surfaces.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <system_error>

#include "core/base/diagnostic_log.h"

namespace tavrin::platform::hosts {

namespace fs = std::filesystem;

namespace {
constexpr guint kUriList = 1, kPrivate = 2;
std::atomic<unsigned> drag_counter{0};
}  // namespace

Expected<fs::path> prepare_drag_copy(const fs::path& cache_root, const fs::path& file) {
  std::error_code ec;
  const auto status = fs::symlink_status(file, ec);
  if (ec || !fs::is_regular_file(status)) return fail("not_a_file", "drag out of " + file.string() + ": not a regular file");
  fs::create_directories(cache_root, ec);
  if (ec) return fail("copy_failed", "cache folder " + cache_root.string() + ": " + ec.message());
  ::chmod(cache_root.c_str(), 0700);
  const fs::path folder = cache_root / ("drag-" + std::to_string(::getpid()) + "-" + std::to_string(++drag_counter));
  if (!fs::create_directory(folder, ec) || ec) {
    return fail("copy_failed", "drag folder " + folder.string() + ": " + (ec ? ec.message() : "exists"));
  }
  const fs::path copy = folder / file.filename();
  if (!fs::copy_file(file, copy, ec) || ec) return fail("copy_failed", "copy of " + file.string() + ": " + ec.message());
  fs::permissions(copy, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read, ec);
  if (ec) return fail("copy_failed", "read-only copy: " + ec.message());
  return copy;
}

void sweep_drag_copies(const fs::path& cache_root) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(cache_root, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("drag-", 0) != 0) continue;
    if (entry.is_symlink(ec)) {
      fs::remove(entry.path(), ec);
      continue;
    }
    // The copies are read-only; their folder is ours to clear.
    fs::remove_all(entry.path(), ec);
  }
}

DragSource::DragSource(GtkWindowHost& host, fs::path cache_root) : host_(host), cache_root_(std::move(cache_root)) {
  GtkWidget* area = host_.drawing_area();
  auto connect = [&](const char* signal, GCallback cb) {
    connections_.emplace_back(area, g_signal_connect(area, signal, cb, this));
  };
  connect("drag-data-get", G_CALLBACK(on_data_get));
  connect("drag-end", G_CALLBACK(on_end));
  connect("drag-failed", G_CALLBACK(on_failed));
  static GtkTargetEntry drops[] = {{const_cast<gchar*>("text/uri-list"), 0, kUriList}};
  // Drops land on the window: the base area, or the upper area that lies
  // above it (GTK finds the drop site by widget, not by input shape).
  for (GtkWidget* site : {area, host_.upper_area()}) {
    connections_.emplace_back(site, g_signal_connect(site, "drag-data-received", G_CALLBACK(on_received), this));
    gtk_drag_dest_set(site, GTK_DEST_DEFAULT_ALL, drops, 1, GDK_ACTION_COPY);
  }
}

DragSource::~DragSource() {
  connections_.clear();
  gtk_drag_dest_unset(host_.drawing_area());
  gtk_drag_dest_unset(host_.upper_area());
}

Expected<void> DragSource::start(DragOutRequest request, elements::Vector2 at, std::function<void(bool)> done) {
  TAVRIN_TRY_ASSIGN(fs::path copy, prepare_drag_copy(cache_root_, request.file));
  copy_ = copy;
  request_ = std::move(request);
  done_ = std::move(done);
  failed_ = false;
  GtkTargetList* targets = gtk_target_list_new(nullptr, 0);
  gtk_target_list_add(targets, gdk_atom_intern("text/uri-list", FALSE), 0, kUriList);
  if (!request_.private_target.empty()) {
    gtk_target_list_add(targets, gdk_atom_intern(request_.private_target.c_str(), FALSE), GTK_TARGET_SAME_APP, kPrivate);
  }
  GdkDragContext* ctx = gtk_drag_begin_with_coordinates(host_.drawing_area(), targets, GDK_ACTION_COPY, 1, nullptr,
                                                        composition::saturating_int(at.x),
                                                        composition::saturating_int(at.y));
  gtk_target_list_unref(targets);
  if (!ctx) return fail("refused", "the drag did not start");
  if (request_.icon) {
    cairo_surface_set_device_offset(request_.icon.get(), -request_.anchor.x, -request_.anchor.y);
    gtk_drag_set_icon_surface(ctx, request_.icon.get());
  }
  diagnostic_log::log("platform", "drag out of one file started");
  return ok();
}

void DragSource::on_data_get(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint info, guint, gpointer self) {
  auto* d = static_cast<DragSource*>(self);
  if (info == kUriList) {
    gchar* uri = g_filename_to_uri(d->copy_.c_str(), nullptr, nullptr);
    if (!uri) return;
    gchar* uris[] = {uri, nullptr};
    gtk_selection_data_set_uris(data, uris);
    g_free(uri);
  } else if (info == kPrivate) {
    const std::uint32_t v = d->request_.private_value;
    gtk_selection_data_set(data, gtk_selection_data_get_target(data), 32, reinterpret_cast<const guchar*>(&v), 4);
  }
}

gboolean DragSource::on_failed(GtkWidget*, GdkDragContext*, GtkDragResult, gpointer self) {
  static_cast<DragSource*>(self)->failed_ = true;
  return FALSE;
}

void DragSource::on_end(GtkWidget*, GdkDragContext*, gpointer self) {
  auto* d = static_cast<DragSource*>(self);
  auto done = std::move(d->done_);
  d->done_ = nullptr;
  if (done) done(!d->failed_);
}

void DragSource::on_received(GtkWidget*, GdkDragContext* ctx, gint, gint, GtkSelectionData* data, guint, guint time,
                             gpointer self) {
  auto* d = static_cast<DragSource*>(self);
  std::vector<fs::path> files;
  if (gchar** uris = gtk_selection_data_get_uris(data)) {
    for (gchar** u = uris; *u; ++u) {
      if (gchar* name = g_filename_from_uri(*u, nullptr, nullptr)) {
        files.emplace_back(name);
        g_free(name);
      }
    }
    g_strfreev(uris);
  }
  if (d->dropped && !files.empty()) d->dropped(std::move(files));
  (void)ctx;
  (void)time;
}

void share_text(const std::string& text) {
  gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), text.c_str(), static_cast<gint>(text.size()));
  diagnostic_log::log("platform", "share: a text went to the clipboard");
}

namespace {

struct ChooserState {
  std::string path;
};

void on_chooser_response(GtkDialog* dialog, gint response, gpointer data) {
  auto* state = static_cast<ChooserState*>(data);
  if (response == GTK_RESPONSE_OK) {
    if (GAppInfo* app = gtk_app_chooser_get_app_info(GTK_APP_CHOOSER(dialog))) {
      GFile* file = g_file_new_for_path(state->path.c_str());
      GList* files = g_list_append(nullptr, file);
      GError* error = nullptr;
      const bool ok = g_app_info_launch(app, files, nullptr, &error) != FALSE;
      diagnostic_log::log("platform", ok ? "share: a file went to the chosen application"
                                         : std::string("share: launching the chosen application failed: ") + error->message);
      if (error) g_error_free(error);
      g_list_free(files);
      g_object_unref(file);
      g_object_unref(app);
    }
  } else {
    diagnostic_log::log("platform", "share: the application chooser was dismissed");
  }
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

}  // namespace

Expected<void> share_file(GtkWindow* parent, const fs::path& file) {
  std::error_code ec;
  if (!fs::is_regular_file(fs::symlink_status(file, ec))) return fail("refused", "share: not a regular file");
  if (file.extension() == ".desktop" || ::access(file.c_str(), X_OK) == 0) {
    diagnostic_log::log("platform", "share: an executable or launcher file is never handed over");
    return fail("refused", "share: an executable or launcher file");
  }
  GFile* g = g_file_new_for_path(file.c_str());
  GtkWidget* dialog = gtk_app_chooser_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT, g);
  g_object_unref(g);
  auto* state = new ChooserState{file.string()};
  g_signal_connect_data(dialog, "response", G_CALLBACK(on_chooser_response), state,
                        [](gpointer data, GClosure*) { delete static_cast<ChooserState*>(data); }, GConnectFlags(0));
  gtk_widget_show(dialog);
  diagnostic_log::log("platform", "share: the application chooser shows");
  return ok();
}

}  // namespace tavrin::platform::hosts
