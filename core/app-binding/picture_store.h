#pragma once

// The picture store: between the interpreter's image atoms and every place a
// picture comes from. It reads picture references into kinds, gives each
// distinct picture a number (from 1, never given twice while the store lives;
// a changed picture gets a new number), keeps the loading state of the
// pictures the interpreter wants, collects changed references in a locked
// outbox that at most one queued UI-thread job flushes to the kernel, and
// answers the desktop's questions for a numbered picture's content.
//
// The store is built once at start and outlives every account: `attach` and
// `detach` move it between accounts, each attach with a new generation.
// Callbacks of the account's sources carry the generation of the attach that
// made them and a weak reference to the store; a result for an older
// generation, after a detach, or for a store that is gone is dropped.
//
// Owner: the UI thread for the four picture-port operations (`state_of`,
// `wanted`, `held_file`, `unreadable`). Any thread: the rest. One lock guards
// the tables; the outbox has its own. Ports and jobs are always called with
// the store's lock released, so a port may answer synchronously and call back
// into the store.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/base/owner_thread.h"
#include "core/app-binding/agent_page_pictures.h"
#include "core/app-binding/kernel_delivery.h"
#include "core/app-binding/picture_reference.h"
#include "core/app-binding/picture_sources.h"

namespace tavrin::runtime {
class Clock;
}

namespace tavrin::app_binding {

struct PictureAnswer {
  enum class Kind : std::uint8_t { None, Waiting, Ready, Failed };
  Kind kind = Kind::None;
  std::uint64_t number = 0;  // for Ready

  static PictureAnswer none() { return {}; }
  static PictureAnswer waiting() { return {Kind::Waiting, 0}; }
  static PictureAnswer ready(std::uint64_t number) { return {Kind::Ready, number}; }
  static PictureAnswer failed() { return {Kind::Failed, 0}; }
  friend bool operator==(const PictureAnswer&, const PictureAnswer&) = default;
};

// One mounted image node: its reference and its pixel side (0 when the node
// does not say).
struct WantedPicture {
  std::shared_ptr<const PictureReference> reference;
  std::uint32_t side = 0;
};

// Keeps a picture file in the image folder until the desktop lets its hold go.
class HeldPictureFile {
 public:
  explicit HeldPictureFile(PictureFile file) : file_(std::move(file)) {}
  [[nodiscard]] const PictureFile& file() const { return file_; }
  [[nodiscard]] static std::string text() { return "HeldPictureFile"; }

 private:
  PictureFile file_;
};

// The content of a numbered picture: its bytes, or its file with a hold.
struct HeldPicture {
  std::uint8_t format = 0;
  std::variant<std::shared_ptr<const std::vector<std::uint8_t>>, std::shared_ptr<HeldPictureFile>> content;
};

class PictureStore final : public ImageFolderListener, public std::enable_shared_from_this<PictureStore> {
 public:
  struct Made {
    std::shared_ptr<PictureStore> store;
    // Keeps the store's registration with the image folder; the store itself
    // holds it only weakly.
    std::shared_ptr<ImageFolderRegistration> registration;
  };

  // Builds the store detached and registers it as the listener of the folder
  // "images" under `data_folder`. A null `icon_drawer` means no mini-app icon
  // drawing.
  [[nodiscard]] static Made create(std::shared_ptr<UiThreadPoster> poster,
                                   std::shared_ptr<runtime::Clock> clock,
                                   std::shared_ptr<MiniAppIconDrawer> icon_drawer,
                                   std::shared_ptr<ImageFolderService> folder_service,
                                   const std::string& data_folder);
  ~PictureStore() override;
  PictureStore(const PictureStore&) = delete;
  PictureStore& operator=(const PictureStore&) = delete;

  // The kernel's picture port.
  [[nodiscard]] PictureAnswer state_of(const PictureReference& reference, std::uint32_t side);
  void wanted(const std::vector<WantedPicture>& nodes);
  [[nodiscard]] std::optional<HeldPicture> held_file(std::uint64_t number);
  void unreadable(std::uint64_t number);

  // The app core and the account scope.
  void attach(AccountPictureSources sources);
  void detach();
  void mini_apps_listed(std::vector<MiniApp> apps);
  void set_brightness(bool dark);

  // The image folder's listener.
  void folder_changed(std::vector<FolderPictureRef> events) override;

  // Stands the pictures of the agent page at `address`; a closed stand when
  // the address is not a web address or the store is detached.
  [[nodiscard]] static std::shared_ptr<AgentPageStand> stand_pictures(const std::weak_ptr<PictureStore>& store,
                                                                      const std::string& address);
  // Called by a live stand when its last reference goes.
  void let_go_stand(const std::string& key, std::uint64_t generation, std::uint64_t number);

  // The number of a contact's picture while attached, for the contact rows.
  [[nodiscard]] std::optional<std::uint64_t> contact_number(const std::string& contact_id) const;

 private:
  struct State;
  struct Pending;
  PictureStore(std::shared_ptr<UiThreadPoster> poster, std::shared_ptr<runtime::Clock> clock,
               std::shared_ptr<MiniAppIconDrawer> icon_drawer);

  void finish(Pending pending);
  [[nodiscard]] PictureAnswer loader_state_of(const std::string& text);
  void publish(std::vector<PictureReference> changes);
  void refresh_stands();

  void on_addresses_changed(std::uint64_t generation, std::vector<std::string> addresses);
  void on_look(std::uint64_t generation, FigureLook look);
  void on_avatar_drawn(std::uint64_t generation, FigureLook look, std::uint32_t side,
                       std::optional<PictureBytes> picture);
  void on_site_icon(std::uint64_t generation, std::string host, SiteIconLoad load);
  void on_contacts(std::uint64_t generation, std::vector<ContactPicture> contacts);
  void on_issue_attachments(std::uint64_t generation, std::vector<IssueAttachmentPicture> attachments);
  void on_icon_drawn(std::string variant, std::uint32_t side, std::optional<PictureBytes> picture);

  // Helpers that run under `mutex_`.
  void replace_account_locked(std::optional<AccountPictureSources> sources, Pending& pending);
  void start_site_loads_locked(Pending& pending);
  void start_avatar_draws_locked(Pending& pending);
  void start_icon_draws_locked(Pending& pending);
  void send_loader_wants_locked(Pending& pending);
  std::vector<PictureReference> account_references_locked() const;
  std::vector<PictureReference> mini_app_references_locked(const std::string& name) const;

  class Outbox;
  const std::shared_ptr<UiThreadPoster> poster_;
  const std::shared_ptr<runtime::Clock> clock_;
  const std::shared_ptr<Outbox> outbox_;
  std::weak_ptr<ImageFolderRegistration> registration_;  // set once by `create`

  // The UI thread: the store is built there at start.
  base::OwnerThread owner_{"PictureStore"};
  mutable std::mutex mutex_;
  std::unique_ptr<State> state_;  // guarded by mutex_
};

}  // namespace tavrin::app_binding
