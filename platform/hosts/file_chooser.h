#pragma once

// Open and save dialogs of files and folders. The window host's form is a
// GtkFileChooserNative on the drawing thread whose answer comes back
// through its response signal (no nested main loop); the headless form is
// scripted: the caller answers the standing dialogs itself. Both remember,
// per client id, the folder of the last accepted answer and open there
// next time.

#include <gtk/gtk.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavrin::platform::hosts {

struct FileChooserRequest {
  enum class Kind { OpenFiles, OpenFolder, Save } kind = Kind::OpenFiles;
  bool many = false;                // several files may be picked
  std::string patterns;             // "*.png;*.jpg"; empty offers every file
  std::string suggested_name;       // a save's first name
  std::string default_extension;    // "txt": added to a saved name without one
  std::string client_id;            // the key of the remembered folder
};

// The paths picked (empty when cancelled, closed or failed).
using FileChooserEnded = std::function<void(std::vector<std::filesystem::path>)>;

// A dialog on screen. Closing it ends it as cancelled; a dialog that ended
// already ignores the close.
class StandingFileChooser {
 public:
  virtual ~StandingFileChooser() = default;
  virtual void close() = 0;
};

// Folders remembered per client id.
class LastFolders {
 public:
  [[nodiscard]] std::optional<std::filesystem::path> folder(const std::string& client_id) const;
  // Keeps the folder of the first answer (the answer itself for a folder pick).
  void remember(const std::string& client_id, const FileChooserRequest& request,
                const std::vector<std::filesystem::path>& answer);

 private:
  std::map<std::string, std::filesystem::path> folders_;
};

// A save's answer with the default extension added when its name has none.
[[nodiscard]] std::filesystem::path with_default_extension(std::filesystem::path chosen, const std::string& extension);

// The window host's dialogs, owned by `parent`. The chooser outlives the
// dialogs it raised (they remember folders in it).
class WindowFileChooser {
 public:
  explicit WindowFileChooser(GtkWindow* parent) : parent_(parent) {}
  // Shows the dialog and answers `ended` once on the drawing thread; `stands`
  // runs once the dialog shows.
  [[nodiscard]] std::shared_ptr<StandingFileChooser> raise(const FileChooserRequest& request, FileChooserEnded ended,
                                                           std::function<void()> stands = {});
  [[nodiscard]] LastFolders& last_folders() { return folders_; }

 private:
  GtkWindow* parent_;
  LastFolders folders_;
};

// The headless dialogs: each raise stands until the caller answers it (a
// dialog outliving the chooser is gone: closing it does nothing).
class ScriptedFileChooser {
 public:
  [[nodiscard]] std::shared_ptr<StandingFileChooser> raise(const FileChooserRequest& request, FileChooserEnded ended,
                                                           std::function<void()> stands = {});
  // The requests standing now, oldest first, with the folder each opened in.
  struct Raised {
    FileChooserRequest request;
    std::optional<std::filesystem::path> opened_in;
  };
  [[nodiscard]] std::vector<Raised> standing() const;
  // Answers the oldest standing dialog (false when none stands); an empty
  // answer cancels it.
  bool answer(std::vector<std::filesystem::path> paths);
  [[nodiscard]] LastFolders& last_folders() { return folders_; }

 private:
  struct Entry;
  class Handle;
  std::deque<std::shared_ptr<Entry>> standing_;
  LastFolders folders_;
};

}  // namespace tavrin::platform::hosts
