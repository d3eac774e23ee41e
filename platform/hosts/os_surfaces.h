#pragma once

// Surfaces of the desktop that leave our drawing: dragging a file out of a
// window, files dropped on it, and sharing.
//
// - Drag out hands over a read-only (0444) copy of the file in a folder of
//   its own under the cache folder, offered as text/uri-list plus the
//   caller's private target; the icon is an ARGB32 picture with an anchor.
// - Drops: text/uri-list onto the drawing area, reported as local paths.
// - Share: a file opens a GtkAppChooserDialog and the chosen application
//   is launched with it (executables and .desktop files are refused); a
//   text goes to the clipboard. Each writes one log line.

#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/base/expected.h"
#include "platform/composition/painter.h"
#include "platform/hosts/gtk_window_host.h"

namespace tavrin::platform::hosts {

// Copies `file` into a new folder under `cache_root` (made 0700 when
// missing) and makes the copy 0444. Failure codes "not_a_file" (missing, a
// link or not regular) and "copy_failed".
[[nodiscard]] Expected<std::filesystem::path> prepare_drag_copy(const std::filesystem::path& cache_root,
                                                                const std::filesystem::path& file);

// Removes the per-drag folders under `cache_root` (links are removed, never
// followed).
void sweep_drag_copies(const std::filesystem::path& cache_root);

struct DragOutRequest {
  std::filesystem::path file;
  std::string private_target;          // a target name only this program reads
  std::uint32_t private_value = 0;     // its 4-byte payload
  composition::CairoSurfaceHolder icon;  // ARGB32, may be empty
  composition::Vector2 anchor;         // the icon's hot spot
};

class DragSource {
 public:
  explicit DragSource(GtkWindowHost& host, std::filesystem::path cache_root);
  ~DragSource();
  // Starts a drag at a point of the drawing area while a button is down;
  // `done` hears whether the drop was taken.
  [[nodiscard]] Expected<void> start(DragOutRequest request, elements::Vector2 at, std::function<void(bool)> done);
  // Files dropped on the drawing area.
  std::function<void(std::vector<std::filesystem::path>)> dropped;

 private:
  static void on_data_get(GtkWidget*, GdkDragContext*, GtkSelectionData*, guint info, guint, gpointer self);
  static void on_end(GtkWidget*, GdkDragContext*, gpointer self);
  static gboolean on_failed(GtkWidget*, GdkDragContext*, GtkDragResult, gpointer self);
  static void on_received(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData*, guint, guint time, gpointer self);
  GtkWindowHost& host_;
  std::filesystem::path cache_root_;
  std::filesystem::path copy_;
  DragOutRequest request_;
  std::function<void(bool)> done_;
  bool failed_ = false;
  std::vector<SignalConnection> connections_;
};

// Puts `text` on the clipboard.
void share_text(const std::string& text);
// Opens the application chooser for `file`; the chosen application is
// launched with it. Answers a failure ("refused") for executables and
// .desktop files without showing anything.
[[nodiscard]] Expected<void> share_file(GtkWindow* parent, const std::filesystem::path& file);

}  // namespace tavrin::platform::hosts
