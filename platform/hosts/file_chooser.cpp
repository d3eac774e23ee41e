#include "platform/hosts/file_chooser.h"

#include <exception>
#include <string_view>

#include "core/base/diagnostic_log.h"

namespace tavrin::platform::hosts {

std::optional<std::filesystem::path> LastFolders::folder(const std::string& client_id) const {
  const auto it = folders_.find(client_id);
  if (it == folders_.end()) return std::nullopt;
  return it->second;
}

void LastFolders::remember(const std::string& client_id, const FileChooserRequest& request,
                           const std::vector<std::filesystem::path>& answer) {
  if (client_id.empty() || answer.empty()) return;
  folders_[client_id] = request.kind == FileChooserRequest::Kind::OpenFolder ? answer.front()
                                                                             : answer.front().parent_path();
}

std::filesystem::path with_default_extension(std::filesystem::path chosen, const std::string& extension) {
  std::string_view ext = extension;
  while (!ext.empty() && ext.front() == '.') ext.remove_prefix(1);
  if (ext.empty() || chosen.empty() || chosen.has_extension() || !chosen.has_filename()) return chosen;
  chosen += ".";
  chosen += std::string(ext);
  return chosen;
}

namespace {

// Runs `ended` once, whatever happens to the dialog.
void finish(FileChooserEnded& ended, std::vector<std::filesystem::path> paths) {
  if (!ended) return;
  auto call = std::move(ended);
  ended = nullptr;
  // A GLib callback is an entry: nothing thrown may unwind through it.
  try {
    call(std::move(paths));
  } catch (const std::exception& e) {
    diagnostic_log::log("platform", std::string("file dialog: the answer's handler failed: ") + e.what());
  } catch (...) {
    diagnostic_log::log("platform", "file dialog: the answer's handler failed");
  }
}

class GtkStanding final : public StandingFileChooser, public std::enable_shared_from_this<GtkStanding> {
 public:
  GtkStanding(FileChooserRequest request, FileChooserEnded ended, LastFolders& folders)
      : request_(std::move(request)), ended_(std::move(ended)), folders_(folders) {}
  ~GtkStanding() override {
    if (dialog_) {
      g_signal_handlers_disconnect_by_data(dialog_, this);
      g_object_unref(dialog_);
    }
  }

  void show(GtkWindow* parent) {
    const bool save = request_.kind == FileChooserRequest::Kind::Save;
    const GtkFileChooserAction action = save ? GTK_FILE_CHOOSER_ACTION_SAVE
                                        : request_.kind == FileChooserRequest::Kind::OpenFolder
                                            ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                            : GTK_FILE_CHOOSER_ACTION_OPEN;
    dialog_ = gtk_file_chooser_native_new(nullptr, parent, action, nullptr, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog_);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog_), TRUE);
    if (request_.kind == FileChooserRequest::Kind::OpenFiles) {
      gtk_file_chooser_set_select_multiple(chooser, request_.many ? TRUE : FALSE);
    }
    if (save) {
      gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
      if (!request_.suggested_name.empty()) gtk_file_chooser_set_current_name(chooser, request_.suggested_name.c_str());
    }
    if (request_.kind == FileChooserRequest::Kind::OpenFiles && !request_.patterns.empty()) {
      // One filter named by its patterns, as they were offered.
      GtkFileFilter* filter = gtk_file_filter_new();
      gtk_file_filter_set_name(filter, request_.patterns.c_str());
      std::string_view rest = request_.patterns;
      while (!rest.empty()) {
        const auto cut = rest.find(';');
        const std::string one(rest.substr(0, cut));
        if (!one.empty()) gtk_file_filter_add_pattern(filter, one.c_str());
        rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
      }
      gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
    }
    if (const auto folder = folders_.folder(request_.client_id)) {
      gtk_file_chooser_set_current_folder(chooser, folder->c_str());
    }
    g_signal_connect(dialog_, "response", G_CALLBACK(on_response), this);
    self_ = shared_from_this();  // alive until answered or closed
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog_));
  }

  void close() override {
    if (!dialog_ || !ended_) return;
    gtk_native_dialog_hide(GTK_NATIVE_DIALOG(dialog_));  // no response follows a hide
    end({});
  }

 private:
  static void on_response(GtkNativeDialog*, gint response, gpointer self) {
    auto* s = static_cast<GtkStanding*>(self);
    std::vector<std::filesystem::path> picked;
    if (response == GTK_RESPONSE_ACCEPT) {
      GSList* files = gtk_file_chooser_get_files(GTK_FILE_CHOOSER(s->dialog_));
      for (GSList* f = files; f; f = f->next) {
        // Items without a local path are skipped.
        if (gchar* path = g_file_get_path(G_FILE(f->data))) {
          picked.emplace_back(path);
          g_free(path);
        }
      }
      g_slist_free_full(files, g_object_unref);
      if (s->request_.kind == FileChooserRequest::Kind::Save && !picked.empty()) {
        picked.resize(1);
        picked[0] = with_default_extension(picked[0], s->request_.default_extension);
      }
    }
    s->end(std::move(picked));
  }

  void end(std::vector<std::filesystem::path> picked) {
    const auto keep = std::move(self_);  // this may be the last owner
    folders_.remember(request_.client_id, request_, picked);
    finish(ended_, std::move(picked));
  }

  FileChooserRequest request_;
  FileChooserEnded ended_;
  LastFolders& folders_;
  GtkFileChooserNative* dialog_ = nullptr;
  std::shared_ptr<GtkStanding> self_;
};

}  // namespace

std::shared_ptr<StandingFileChooser> WindowFileChooser::raise(const FileChooserRequest& request, FileChooserEnded ended,
                                                           std::function<void()> stands) {
  auto s = std::make_shared<GtkStanding>(request, std::move(ended), folders_);
  s->show(parent_);
  if (stands) stands();
  return s;
}

struct ScriptedFileChooser::Entry {
  Raised raised;
  FileChooserEnded ended;
};

class ScriptedFileChooser::Handle final : public StandingFileChooser {
 public:
  Handle(ScriptedFileChooser& owner, std::weak_ptr<Entry> entry) : owner_(owner), entry_(std::move(entry)) {}
  void close() override {
    const auto e = entry_.lock();
    if (!e) return;
    std::erase(owner_.standing_, e);
    finish(e->ended, {});
  }

 private:
  ScriptedFileChooser& owner_;
  std::weak_ptr<Entry> entry_;
};

std::shared_ptr<StandingFileChooser> ScriptedFileChooser::raise(const FileChooserRequest& request,
                                                                FileChooserEnded ended, std::function<void()> stands) {
  auto e = std::make_shared<Entry>(Entry{{request, folders_.folder(request.client_id)}, std::move(ended)});
  standing_.push_back(e);
  if (stands) stands();
  return std::make_shared<Handle>(*this, e);
}

std::vector<ScriptedFileChooser::Raised> ScriptedFileChooser::standing() const {
  std::vector<Raised> out;
  for (const auto& e : standing_) out.push_back(e->raised);
  return out;
}

bool ScriptedFileChooser::answer(std::vector<std::filesystem::path> paths) {
  if (standing_.empty()) return false;
  const auto e = standing_.front();
  standing_.pop_front();
  const auto& request = e->raised.request;
  if (request.kind == FileChooserRequest::Kind::Save && !paths.empty()) {
    paths.resize(1);
    paths[0] = with_default_extension(paths[0], request.default_extension);
  } else if (request.kind != FileChooserRequest::Kind::OpenFiles || !request.many) {
    if (paths.size() > 1) paths.resize(1);
  }
  folders_.remember(request.client_id, request, paths);
  finish(e->ended, std::move(paths));
  return true;
}

}  // namespace tavrin::platform::hosts
