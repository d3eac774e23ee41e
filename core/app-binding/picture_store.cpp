#include "core/app-binding/picture_store.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <unordered_map>
#include <utility>

#include "core/runtime/clock.h"

namespace tavrin::app_binding {

namespace {

// Where a numbered picture's content comes from.
enum class Origin : std::uint8_t { Folder, Loader, Avatar, SiteIcon, Contact, IssueAttachment, MiniAppIcon };

struct NumberEntry {
  Origin origin = Origin::Folder;
  FolderPictureRef folder;  // Folder
  std::string text;         // Loader: the picture text
  std::uint64_t handle = 0;  // Loader: the folder's handle
  PictureBytes bytes;       // drawn and loaded pictures
};

struct SiteEntry {
  enum class Kind : std::uint8_t { Loading, Loaded, NoIcon, Failed };
  Kind kind = Kind::Loading;
  std::uint64_t number = 0;
  std::string picture_text;
  std::optional<runtime::Clock::time_point> failed_at;
};

struct ContactEntry {
  std::string picture_text;
  std::uint64_t number = 0;
  std::optional<runtime::Clock::time_point> failed_at;
};

struct DrawnPicture {
  enum class Kind : std::uint8_t { Drawing, Ready, Failed };
  Kind kind = Kind::Drawing;
  std::uint64_t number = 0;
};

struct StandEntry {
  std::uint64_t number = 0;
  std::shared_ptr<StandWatch> watch;
};

struct AccountPart {
  std::uint64_t generation = 0;
  AccountPictureSources sources;
  std::optional<FigureLook> look;
  std::map<std::uint32_t, DrawnPicture> avatar;  // by pixel side
  std::map<std::string, SiteEntry> sites;        // by host
  std::map<std::string, ContactEntry> contacts;  // by contact id
  std::map<std::string, ContactEntry> issue_attachments;  // by key; number 0 when it has no picture
  std::map<std::string, std::vector<StandEntry>> stands;  // by page key
  std::uint64_t stand_counter = 0;
  bool stand_refresh_queued = false;
  std::optional<LoaderWants> last_sent;
};

struct MiniAppWant {
  std::set<std::string> references;
  std::set<std::uint32_t> sides;
};

std::string folder_key(const FolderPictureRef& ref) {
  // Length-prefixed parts, so no two references share a key.
  std::string key = "folder:";
  const auto add = [&key](const std::string& part) {
    key += std::to_string(part.size());
    key += ':';
    key += part;
  };
  add(ref.id);
  if (ref.pair) {
    key += '+';
    add(ref.pair->first);
    add(ref.pair->second);
  } else {
    key += '-';
  }
  add(ref.source);
  return key;
}

bool same_bytes(const PictureBytes& a, const PictureBytes& b) {
  if (a.format != b.format) return false;
  if (a.bytes == b.bytes) return true;
  return a.bytes && b.bytes && *a.bytes == *b.bytes;
}

}  // namespace

bool same_look(const FigureLook& a, const FigureLook& b) {
  if (a.index() != b.index()) return false;
  if (const auto* named = std::get_if<NamedLook>(&a)) {
    const auto& other = std::get<NamedLook>(b);
    if (named->glyph == 255 && other.glyph == 255) return true;
    return named->glyph == other.glyph && named->material == other.material && named->colour == other.colour;
  }
  if (const auto* coloured = std::get_if<ColouredLook>(&a)) {
    return (coloured->rgb & 0xFFFFFF) == (std::get<ColouredLook>(b).rgb & 0xFFFFFF);
  }
  return std::get<PreparedLook>(a).value == std::get<PreparedLook>(b).value;
}

struct PictureStore::State {
  std::optional<AccountPart> account;
  std::uint64_t number_counter = 0;
  std::uint64_t generation_counter = 0;
  std::unordered_map<std::string, std::uint64_t> reference_table;  // picture key -> number
  std::unordered_map<std::uint64_t, NumberEntry> number_table;

  // What the mounted nodes want, by table.
  std::map<FolderPictureRef, PictureReference> wanted_folders;
  std::map<std::string, std::set<std::string>> wanted_loader_texts;  // text -> references
  std::map<std::string, std::set<std::string>> wanted_sites;         // host -> references
  std::map<std::string, std::set<std::string>> wanted_issue_attachments;  // key -> references
  std::set<std::string> avatar_references;
  std::set<std::uint32_t> avatar_sides;
  std::map<std::string, MiniAppWant> wanted_mini_apps;  // name -> references and sides

  // The mini-app icon state, kept across accounts.
  std::shared_ptr<MiniAppIconDrawer> icon_drawer;
  std::optional<bool> dark;
  std::vector<MiniApp> mini_apps;
  std::map<std::pair<std::string, std::uint32_t>, DrawnPicture> icons;  // by variant and side

  std::uint64_t next_number() { return ++number_counter; }

  std::uint64_t number_for_key(const std::string& key, NumberEntry entry) {
    if (const auto found = reference_table.find(key); found != reference_table.end()) return found->second;
    const std::uint64_t number = next_number();
    reference_table.emplace(key, number);
    number_table.emplace(number, std::move(entry));
    return number;
  }

  std::uint64_t number_for_bytes(Origin origin, PictureBytes bytes) {
    const std::uint64_t number = next_number();
    NumberEntry entry;
    entry.origin = origin;
    entry.bytes = std::move(bytes);
    number_table.emplace(number, std::move(entry));
    return number;
  }

  const MiniApp* mini_app(const std::string& name) const {
    const auto found = std::find_if(mini_apps.begin(), mini_apps.end(),
                                    [&name](const MiniApp& app) { return app.name == name; });
    return found == mini_apps.end() ? nullptr : &*found;
  }

  const std::string& icon_variant(const MiniApp& app) const { return dark.value_or(false) ? app.dark_variant : app.light_variant; }

  // Numbers the loader's answer for `text`, asked with the lock released.
  PictureAnswer loader_answer(const std::string& text, const FolderState& state) {
    switch (state.kind) {
      case FolderState::Kind::Waiting:
        return PictureAnswer::waiting();
      case FolderState::Kind::Failed:
        return PictureAnswer::failed();
      case FolderState::Kind::Ready: {
        NumberEntry entry;
        entry.origin = Origin::Loader;
        entry.text = text;
        entry.handle = state.handle;
        return PictureAnswer::ready(number_for_key("handle:" + std::to_string(state.handle), std::move(entry)));
      }
    }
    return PictureAnswer::none();
  }
};

// Calls to make once the store's lock is let go: changes to publish first,
// then the port calls in order.
struct PictureStore::Pending {
  std::vector<PictureReference> changes;
  std::vector<std::function<void()>> calls;
};

// The ordered set of pending changes and the flush-queued flag.
class PictureStore::Outbox {
 public:
  // Inserts the changes; true when no flush was queued before.
  bool insert(std::vector<PictureReference> changes) {
    std::lock_guard lock(mutex_);
    for (auto& change : changes) set_.insert(std::move(change));
    return !std::exchange(flush_queued_, true);
  }
  std::vector<PictureReference> flush() {
    std::set<PictureReference> taken;
    {
      std::lock_guard lock(mutex_);
      flush_queued_ = false;
      taken.swap(set_);
    }
    return {std::make_move_iterator(taken.begin()), std::make_move_iterator(taken.end())};
  }

 private:
  std::mutex mutex_;
  std::set<PictureReference> set_;
  bool flush_queued_ = false;
};

PictureStore::PictureStore(std::shared_ptr<UiThreadPoster> poster, std::shared_ptr<runtime::Clock> clock,
                           std::shared_ptr<MiniAppIconDrawer> icon_drawer)
    : poster_(std::move(poster)),
      clock_(std::move(clock)),
      outbox_(std::make_shared<Outbox>()),
      state_(std::make_unique<State>()) {
  state_->icon_drawer = std::move(icon_drawer);
}

PictureStore::~PictureStore() = default;

PictureStore::Made PictureStore::create(std::shared_ptr<UiThreadPoster> poster, std::shared_ptr<runtime::Clock> clock,
                                        std::shared_ptr<MiniAppIconDrawer> icon_drawer,
                                        std::shared_ptr<ImageFolderService> folder_service,
                                        const std::string& data_folder) {
  std::shared_ptr<PictureStore> store(new PictureStore(std::move(poster), std::move(clock), std::move(icon_drawer)));
  std::string folder = data_folder;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  folder += "images";
  auto registration = folder_service->register_listener(std::move(folder), std::weak_ptr<ImageFolderListener>(store));
  store->registration_ = registration;
  return {std::move(store), std::move(registration)};
}

void PictureStore::finish(Pending pending) {
  publish(std::move(pending.changes));
  for (auto& call : pending.calls) call();
}

void PictureStore::publish(std::vector<PictureReference> changes) {
  if (changes.empty()) return;
  if (!outbox_->insert(std::move(changes))) return;
  poster_->post([outbox = outbox_] { return outbox->flush(); });
}

// ---- The picture port ----

// Ports are asked with the store's lock released, since a port may answer
// synchronously through the store; the answer is numbered under the lock
// afterwards, and dropped when the account changed in between.
PictureAnswer PictureStore::loader_state_of(const std::string& text) {
  std::shared_ptr<AccountPictureLoader> loader;
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(mutex_);
    const State& s = *state_;
    if (!s.account || !s.account->sources.loader) return PictureAnswer::none();
    loader = s.account->sources.loader;
    generation = s.account->generation;
  }
  const FolderState state = loader->state(text);
  std::lock_guard lock(mutex_);
  State& s = *state_;
  if (!s.account || s.account->generation != generation) return PictureAnswer::none();
  return s.loader_answer(text, state);
}

PictureAnswer PictureStore::state_of(const PictureReference& reference, std::uint32_t side) {
  owner_.check("PictureStore::state_of");
  const PictureRead read = read_picture_reference(reference);
  switch (read.kind) {
    case PictureKind::FolderPicture: {
      const auto registration = registration_.lock();
      if (!registration) return PictureAnswer::none();
      const FolderState state = registration->state(*read.folder);
      if (state.kind == FolderState::Kind::Waiting) return PictureAnswer::waiting();
      if (state.kind == FolderState::Kind::Failed) return PictureAnswer::failed();
      NumberEntry entry;
      entry.origin = Origin::Folder;
      entry.folder = *read.folder;
      std::lock_guard lock(mutex_);
      return PictureAnswer::ready(state_->number_for_key(folder_key(*read.folder), std::move(entry)));
    }
    case PictureKind::WebPicture:
    case PictureKind::StoredPicture:
      return loader_state_of(read.kept);
    case PictureKind::MiniAppIcon: {
      std::optional<std::string> loaded_icon;
      {
        std::lock_guard lock(mutex_);
        const MiniApp* app = state_->mini_app(read.kept);
        if (!app) return PictureAnswer::none();
        const auto icon_kind =
            app->icon_picture ? read_picture_text(*app->icon_picture).kind : PictureKind::UnknownPicture;
        if (state_->account && (icon_kind == PictureKind::WebPicture || icon_kind == PictureKind::StoredPicture)) {
          loaded_icon = *app->icon_picture;
        }
      }
      if (loaded_icon) {
        const PictureAnswer answer = loader_state_of(*loaded_icon);
        if (answer.kind == PictureAnswer::Kind::Ready) return answer;
      }
      break;
    }
    default:
      break;
  }
  std::lock_guard lock(mutex_);
  State& s = *state_;
  switch (read.kind) {
    case PictureKind::CharacterAvatar: {
      if (!s.account || !s.account->sources.character) return PictureAnswer::none();
      if (side == 0) return PictureAnswer::waiting();
      const auto found = s.account->avatar.find(side);
      if (found == s.account->avatar.end() || found->second.kind == DrawnPicture::Kind::Drawing) {
        return PictureAnswer::waiting();
      }
      return found->second.kind == DrawnPicture::Kind::Ready ? PictureAnswer::ready(found->second.number)
                                                             : PictureAnswer::failed();
    }
    case PictureKind::SiteIcon: {
      if (!s.account) return PictureAnswer::none();
      const auto found = s.account->sites.find(read.kept);
      if (found == s.account->sites.end()) return PictureAnswer::none();
      switch (found->second.kind) {
        case SiteEntry::Kind::Loading:
          return PictureAnswer::waiting();
        case SiteEntry::Kind::Loaded:
          return PictureAnswer::ready(found->second.number);
        case SiteEntry::Kind::Failed:
          return PictureAnswer::failed();
        case SiteEntry::Kind::NoIcon:
          return PictureAnswer::none();
      }
      return PictureAnswer::none();
    }
    case PictureKind::IssueAttachmentsQueuePicture: {
      if (!s.account) return PictureAnswer::none();
      const auto found = s.account->issue_attachments.find(read.kept);
      if (found == s.account->issue_attachments.end()) return PictureAnswer::none();
      return found->second.number == 0 ? PictureAnswer::failed() : PictureAnswer::ready(found->second.number);
    }
    case PictureKind::MiniAppIcon: {
      const MiniApp* app = s.mini_app(read.kept);
      if (!app) return PictureAnswer::none();
      if (!s.icon_drawer) return PictureAnswer::none();
      if (side == 0 || !s.dark) return PictureAnswer::waiting();
      const auto found = s.icons.find({s.icon_variant(*app), side});
      if (found == s.icons.end() || found->second.kind == DrawnPicture::Kind::Drawing) return PictureAnswer::waiting();
      return found->second.kind == DrawnPicture::Kind::Ready ? PictureAnswer::ready(found->second.number)
                                                             : PictureAnswer::failed();
    }
    case PictureKind::FolderPicture:
    case PictureKind::WebPicture:
    case PictureKind::StoredPicture:
    case PictureKind::ProfileAvatar:
    case PictureKind::AttachmentsQueuePicture:
    case PictureKind::ContactThumbnail:
    case PictureKind::ScreenshotCapture:
    case PictureKind::UnknownPicture:
      return PictureAnswer::none();
  }
  return PictureAnswer::none();
}

void PictureStore::wanted(const std::vector<WantedPicture>& nodes) {
  owner_.check("PictureStore::wanted");
  std::map<FolderPictureRef, PictureReference> folders;
  std::map<std::string, std::set<std::string>> loader_texts;
  std::map<std::string, std::set<std::string>> sites;
  std::map<std::string, std::set<std::string>> issue_attachments;
  std::set<std::string> avatar_references;
  std::set<std::uint32_t> avatar_sides;
  std::map<std::string, MiniAppWant> mini_apps;
  for (const auto& node : nodes) {
    if (!node.reference) continue;
    const PictureRead read = read_picture_reference(*node.reference);
    const auto* text = std::get_if<std::string>(node.reference.get());
    switch (read.kind) {
      case PictureKind::FolderPicture:
        folders.emplace(*read.folder, *node.reference);
        break;
      case PictureKind::WebPicture:
      case PictureKind::StoredPicture:
        loader_texts[read.kept].insert(*text);
        break;
      case PictureKind::SiteIcon:
        sites[read.kept].insert(*text);
        break;
      case PictureKind::IssueAttachmentsQueuePicture:
        issue_attachments[read.kept].insert(*text);
        break;
      case PictureKind::CharacterAvatar:
        avatar_references.insert(*text);
        if (node.side != 0) avatar_sides.insert(node.side);
        break;
      case PictureKind::MiniAppIcon: {
        auto& want = mini_apps[read.kept];
        want.references.insert(*text);
        if (node.side != 0) want.sides.insert(node.side);
        break;
      }
      default:
        break;
    }
  }

  Pending pending;
  {
    std::lock_guard lock(mutex_);
    State& s = *state_;
    s.wanted_folders = std::move(folders);
    s.wanted_loader_texts = std::move(loader_texts);
    s.wanted_sites = std::move(sites);
    s.wanted_issue_attachments = std::move(issue_attachments);
    s.avatar_references = std::move(avatar_references);
    s.avatar_sides = std::move(avatar_sides);
    s.wanted_mini_apps = std::move(mini_apps);
    if (s.account) {
      // Hosts no longer wanted let their loads go; finished entries stay with
      // their numbers.
      for (auto it = s.account->sites.begin(); it != s.account->sites.end();) {
        const bool let_go = it->second.kind == SiteEntry::Kind::Loading && !s.wanted_sites.contains(it->first);
        it = let_go ? s.account->sites.erase(it) : std::next(it);
      }
    }
    start_site_loads_locked(pending);
    start_avatar_draws_locked(pending);
    start_icon_draws_locked(pending);
    send_loader_wants_locked(pending);
  }
  finish(std::move(pending));
}

std::optional<HeldPicture> PictureStore::held_file(std::uint64_t number) {
  owner_.check("PictureStore::held_file");
  std::optional<FolderPictureRef> folder;
  std::shared_ptr<AccountPictureLoader> loader;
  std::uint64_t handle = 0;
  {
    std::lock_guard lock(mutex_);
    const State& s = *state_;
    const auto found = s.number_table.find(number);
    if (found == s.number_table.end()) return std::nullopt;
    const NumberEntry& entry = found->second;
    switch (entry.origin) {
      case Origin::Folder:
        folder = entry.folder;
        break;
      case Origin::Loader:
        if (!s.account || !s.account->sources.loader) return std::nullopt;
        loader = s.account->sources.loader;
        handle = entry.handle;
        break;
      default:
        if (!entry.bytes.bytes) return std::nullopt;
        return HeldPicture{entry.bytes.format, entry.bytes.bytes};
    }
  }
  std::optional<FilePicture> file;
  if (folder) {
    const auto registration = registration_.lock();
    if (!registration) return std::nullopt;
    file = registration->picture_file(*folder);
  } else {
    file = loader->picture_file(handle);
  }
  if (!file) return std::nullopt;
  return HeldPicture{file->format, std::make_shared<HeldPictureFile>(std::move(file->file))};
}

void PictureStore::unreadable(std::uint64_t number) {
  owner_.check("PictureStore::unreadable");
  std::function<void()> tell;
  {
    std::lock_guard lock(mutex_);
    const State& s = *state_;
    const auto found = s.number_table.find(number);
    if (found == s.number_table.end()) return;
    const NumberEntry& entry = found->second;
    if (entry.origin == Origin::Folder) {
      tell = [registration = registration_, folder = entry.folder] {
        if (auto held = registration.lock()) held->unreadable(folder);
      };
    } else if (s.account && entry.origin == Origin::Loader && s.account->sources.loader) {
      tell = [loader = s.account->sources.loader, text = entry.text] { loader->unreadable(text); };
    } else if (s.account && entry.origin == Origin::Avatar && s.account->sources.character) {
      tell = [character = s.account->sources.character] { character->unreadable(); };
    }
  }
  if (tell) {
    tell();
    return;
  }

  const auto now = clock_->now();
  Pending pending;
  {
    std::lock_guard lock(mutex_);
    State& s = *state_;
    bool icon_found = false;
    for (auto& [key, icon] : s.icons) {
      if (icon.kind != DrawnPicture::Kind::Ready || icon.number != number) continue;
      icon_found = true;
      icon.kind = DrawnPicture::Kind::Failed;
      for (const auto& app : s.mini_apps) {
        if (s.icon_variant(app) != key.first) continue;
        auto references = mini_app_references_locked(app.name);
        pending.changes.insert(pending.changes.end(), references.begin(), references.end());
      }
      break;
    }
    if (!icon_found && s.account) {
      for (auto& [host, site] : s.account->sites) {
        if (site.kind != SiteEntry::Kind::Loaded || site.number != number) continue;
        site.kind = SiteEntry::Kind::Failed;
        site.failed_at = now;
        if (const auto refs = s.wanted_sites.find(host); refs != s.wanted_sites.end()) {
          pending.changes.insert(pending.changes.end(), refs->second.begin(), refs->second.end());
        }
      }
      for (auto& [id, contact] : s.account->contacts) {
        if (contact.number == number) contact.failed_at = now;
      }
    }
  }
  finish(std::move(pending));
}

// ---- Attach and detach ----

std::vector<PictureReference> PictureStore::account_references_locked() const {
  const State& s = *state_;
  std::vector<PictureReference> references;
  references.insert(references.end(), s.avatar_references.begin(), s.avatar_references.end());
  for (const auto& [host, refs] : s.wanted_sites) references.insert(references.end(), refs.begin(), refs.end());
  for (const auto& [key, refs] : s.wanted_issue_attachments) references.insert(references.end(), refs.begin(), refs.end());
  for (const auto& [text, refs] : s.wanted_loader_texts) references.insert(references.end(), refs.begin(), refs.end());
  for (const auto& [name, want] : s.wanted_mini_apps) {
    const MiniApp* app = s.mini_app(name);
    if (app && app->icon_picture) references.insert(references.end(), want.references.begin(), want.references.end());
  }
  return references;
}

std::vector<PictureReference> PictureStore::mini_app_references_locked(const std::string& name) const {
  const auto found = state_->wanted_mini_apps.find(name);
  if (found == state_->wanted_mini_apps.end()) return {};
  return {found->second.references.begin(), found->second.references.end()};
}

void PictureStore::replace_account_locked(std::optional<AccountPictureSources> sources, Pending& pending) {
  State& s = *state_;
  // What was shown for the old account is taken away, and what the new one
  // holds is asked again: both are the same references, told in one batch.
  pending.changes = account_references_locked();
  if (s.account) {
    for (auto& [key, stands] : s.account->stands) {
      for (auto& stand : stands) pending.calls.push_back([watch = std::move(stand.watch)] { watch->close(); });
    }
    // Account-bound pictures are answered no more; their numbers stay spent.
    std::erase_if(s.number_table, [](const auto& item) {
      const Origin origin = item.second.origin;
      return origin == Origin::Avatar || origin == Origin::SiteIcon || origin == Origin::Contact ||
             origin == Origin::IssueAttachment;
    });
    s.account.reset();
  }
  if (!sources) return;

  AccountPart part;
  part.generation = ++s.generation_counter;
  part.sources = std::move(*sources);
  s.account = std::move(part);
  const std::uint64_t generation = s.account->generation;
  const std::weak_ptr<PictureStore> weak = weak_from_this();
  const AccountPictureSources& held = s.account->sources;
  if (held.loader) {
    pending.calls.push_back([loader = held.loader, weak, generation] {
      loader->listen([weak, generation](std::vector<std::string> addresses) {
        if (auto store = weak.lock()) store->on_addresses_changed(generation, std::move(addresses));
      });
    });
  }
  if (held.character) {
    pending.calls.push_back([character = held.character, weak, generation] {
      character->listen([weak, generation](FigureLook look) {
        if (auto store = weak.lock()) store->on_look(generation, std::move(look));
      });
    });
  }
  if (held.contacts) {
    pending.calls.push_back([contacts = held.contacts, weak, generation] {
      contacts->listen([weak, generation](std::vector<ContactPicture> listed) {
        if (auto store = weak.lock()) store->on_contacts(generation, std::move(listed));
      });
    });
  }
  if (held.issue_attachments) {
    pending.calls.push_back([issue_attachments = held.issue_attachments, weak, generation] {
      issue_attachments->listen([weak, generation](std::vector<IssueAttachmentPicture> listed) {
        if (auto store = weak.lock()) store->on_issue_attachments(generation, std::move(listed));
      });
    });
  }
  start_site_loads_locked(pending);
  send_loader_wants_locked(pending);
}

void PictureStore::attach(AccountPictureSources sources) {
  Pending pending;
  {
    std::lock_guard lock(mutex_);
    replace_account_locked(std::move(sources), pending);
  }
  finish(std::move(pending));
}

void PictureStore::detach() {
  Pending pending;
  {
    std::lock_guard lock(mutex_);
    replace_account_locked(std::nullopt, pending);
  }
  finish(std::move(pending));
}

// ---- Loads ----

void PictureStore::start_site_loads_locked(Pending& pending) {
  State& s = *state_;
  if (!s.account || !s.account->sources.site_icons) return;
  const std::weak_ptr<PictureStore> weak = weak_from_this();
  const std::uint64_t generation = s.account->generation;
  for (const auto& [host, refs] : s.wanted_sites) {
    if (s.account->sites.contains(host)) continue;
    s.account->sites.emplace(host, SiteEntry{});
    pending.calls.push_back([source = s.account->sources.site_icons, host, weak, generation] {
      source->load(host, [weak, generation, host](SiteIconLoad load) {
        if (auto store = weak.lock()) store->on_site_icon(generation, host, std::move(load));
      });
    });
  }
}

void PictureStore::start_avatar_draws_locked(Pending& pending) {
  State& s = *state_;
  if (!s.account || !s.account->sources.character || !s.account->look) return;
  const std::weak_ptr<PictureStore> weak = weak_from_this();
  const std::uint64_t generation = s.account->generation;
  for (const std::uint32_t side : s.avatar_sides) {
    if (s.account->avatar.contains(side)) continue;
    s.account->avatar.emplace(side, DrawnPicture{});
    pending.calls.push_back([character = s.account->sources.character, look = *s.account->look, side, weak,
                             generation] {
      character->draw(look, side, [weak, generation, look, side](std::optional<PictureBytes> picture) {
        if (auto store = weak.lock()) store->on_avatar_drawn(generation, look, side, std::move(picture));
      });
    });
  }
}

void PictureStore::start_icon_draws_locked(Pending& pending) {
  State& s = *state_;
  // No icon is drawn before the window's brightness is first told.
  if (!s.icon_drawer || !s.dark) return;
  const std::weak_ptr<PictureStore> weak = weak_from_this();
  for (const auto& [name, want] : s.wanted_mini_apps) {
    const MiniApp* app = s.mini_app(name);
    if (!app) continue;
    const std::string& variant = s.icon_variant(*app);
    for (const std::uint32_t side : want.sides) {
      if (s.icons.contains({variant, side})) continue;
      s.icons.emplace(std::pair{variant, side}, DrawnPicture{});
      pending.calls.push_back([drawer = s.icon_drawer, variant, side, weak] {
        drawer->draw(variant, side, [weak, variant, side](std::optional<PictureBytes> picture) {
          if (auto store = weak.lock()) store->on_icon_drawn(variant, side, std::move(picture));
        });
      });
    }
  }
}

void PictureStore::send_loader_wants_locked(Pending& pending) {
  State& s = *state_;
  if (!s.account || !s.account->sources.loader) return;
  LoaderWants wants;
  for (const auto& [text, refs] : s.wanted_loader_texts) {
    const auto kind = is_web_address(text) ? LoaderItem::Kind::WebPicture : LoaderItem::Kind::StoredPicture;
    wants.insert({kind, text});
  }
  for (const auto& [name, want] : s.wanted_mini_apps) {
    const MiniApp* app = s.mini_app(name);
    if (!app || !app->icon_picture) continue;
    const PictureKind icon_kind = read_picture_text(*app->icon_picture).kind;
    if (icon_kind == PictureKind::WebPicture) wants.insert({LoaderItem::Kind::WebPicture, *app->icon_picture});
    if (icon_kind == PictureKind::StoredPicture) wants.insert({LoaderItem::Kind::StoredPicture, *app->icon_picture});
  }
  for (const auto& [key, stands] : s.account->stands) wants.insert({LoaderItem::Kind::AgentPage, key});
  if (s.account->last_sent == wants) return;
  s.account->last_sent = wants;
  pending.calls.push_back([loader = s.account->sources.loader, wants = std::move(wants)]() mutable {
    loader->want(std::move(wants));
  });
}

// ---- Listeners and completions ----

void PictureStore::folder_changed(std::vector<FolderPictureRef> events) {
  Pending pending;
  {
    std::lock_guard lock(mutex_);
    for (const auto& event : events) {
      const auto found = state_->wanted_folders.find(event);
      if (found != state_->wanted_folders.end()) pending.changes.push_back(found->second);
    }
  }
  finish(std::move(pending));
}

void PictureStore::on_addresses_changed(std::uint64_t generation, std::vector<std::string> addresses) {
  Pending pending;
  {
    std::lock_guard lock(mutex_);
    State& s = *state_;
    if (!s.account || s.account->generation != generation) return;
    for (const auto& address : addresses) {
      if (const auto refs = s.wanted_loader_texts.find(address); refs != s.wanted_loader_texts.end()) {
        pending.changes.insert(pending.changes.end(), refs->second.begin(), refs->second.end());
      }
      for (const auto& app : s.mini_apps) {
        if (app.icon_picture != address) continue;
        auto refs = mini_app_references_locked(app.name);
        pending.changes.insert(pending.changes.end(), refs.begin(), refs.end());
      }
      const auto stood = s.account->stands.find(address);
      if (stood == s.account->stands.end() || !s.account->sources.agent_pages) continue;
      const AgentPageState state = s.account->sources.agent_pages->page_state(address);
      for (const auto& stand : stood->second) {
        pending.calls.push_back([watch = stand.watch, state] { watch->send(state); });
      }
    }
  }
  finish(std::move(pending));
}

void PictureStore::on_look(std::uint64_t generation, FigureLook look) {
  Pending pending;
  {
    std::lock_guard lock(mutex_);
    State& s = *state_;
    if (!s.account || s.account->generation != generation) return;
    if (s.account->look && same_look(*s.account->look, look)) return;
    s.account->look = std::move(look);
    for (const auto& [side, drawn] : s.account->avatar) {
      if (drawn.kind == DrawnPicture::Kind::Ready) s.number_table.erase(drawn.number);
    }
    s.account->avatar.clear();
    pending.changes.assign(s.avatar_references.begin(), s.avatar_references.end());
    start_avatar_draws_locked(pending);
  }
  finish(std::move(pending));
}

void PictureStore::on_avatar_drawn(std::uint64_t generation, FigureLook look, std::uint32_t side,
                                   std::optional<PictureBytes> picture) {
  Pending pending;
  {
    std::lock_guard lock(mutex_);
    State& s = *state_;
    if (!s.account || s.account->generation != generation) return;
    if (!s.account->look || !same_look(*s.account->look, look)) return;
    const auto found = s.account->avatar.find(side);
    if (found == s.account->avatar.end() || found->second.kind != DrawnPicture::Kind::Drawing) return;
    if (picture && picture->bytes) {
      found->second = {DrawnPicture::Kind::Ready, s.number_for_bytes(Origin::Avatar, std::move(*picture))};
    } else {
      found->second = {DrawnPicture::Kind::Failed, 0};
    }
    pending.changes.assign(s.avatar_references.begin(), s.avatar_references.end());
  }
  finish(std::move(pending));
}

void PictureStore::on_site_icon(std::uint64_t generation, std::string host, SiteIconLoad load) {
  const auto now = clock_->now();
  Pending pending;
  {
    std::lock_guard lock(mutex_);
    State& s = *state_;
    if (!s.account || s.account->generation != generation) return;
    const auto found = s.account->sites.find(host);
    if (found == s.account->sites.end() || found->second.kind != SiteEntry::Kind::Loading) return;
    SiteEntry& entry = found->second;
    switch (load.kind) {
      case SiteIconLoad::Kind::Icon:
        if (entry.number == 0 || entry.picture_text != load.picture_text) {
          s.number_table.erase(entry.number);
          entry.number = s.number_for_bytes(Origin::SiteIcon, std::move(load.icon));
          entry.picture_text = std::move(load.picture_text);
        }
        entry.kind = SiteEntry::Kind::Loaded;
        break;
      case SiteIconLoad::Kind::NoIcon:
        entry.kind = SiteEntry::Kind::NoIcon;
        break;
      case SiteIconLoad::Kind::Failed:
        entry.kind = SiteEntry::Kind::Failed;
        entry.failed_at = now;
        break;
    }
    if (const auto refs = s.wanted_sites.find(host); refs != s.wanted_sites.end()) {
      pending.changes.assign(refs->second.begin(), refs->second.end());
    }
  }
  finish(std::move(pending));
}

void PictureStore::on_contacts(std::uint64_t generation, std::vector<ContactPicture> contacts) {
  std::lock_guard lock(mutex_);
  State& s = *state_;
  if (!s.account || s.account->generation != generation) return;
  std::map<std::string, ContactEntry> table;
  for (auto& contact : contacts) {
    const auto old = s.account->contacts.find(contact.contact_id);
    if (old != s.account->contacts.end() && old->second.picture_text == contact.picture_text) {
      table[contact.contact_id] = std::move(old->second);
      s.account->contacts.erase(old);
      continue;
    }
    ContactEntry entry;
    entry.picture_text = std::move(contact.picture_text);
    entry.number = s.number_for_bytes(Origin::Contact, std::move(contact.picture));
    table[contact.contact_id] = std::move(entry);
  }
  // What is left of the old table is answered no more.
  for (const auto& [id, entry] : s.account->contacts) s.number_table.erase(entry.number);
  s.account->contacts = std::move(table);
}

void PictureStore::on_issue_attachments(std::uint64_t generation, std::vector<IssueAttachmentPicture> attachments) {
  Pending pending;
  {
    std::lock_guard lock(mutex_);
    State& s = *state_;
    if (!s.account || s.account->generation != generation) return;
    auto& old = s.account->issue_attachments;
    std::map<std::string, ContactEntry> table;
    for (auto& attachment : attachments) {
      const auto was = old.find(attachment.key);
      const bool kept = was != old.end() && was->second.number != 0 && attachment.picture &&
                        was->second.picture_text == attachment.picture_text;
      ContactEntry entry;
      if (kept) {
        entry = std::move(was->second);
        old.erase(was);
      } else {
        entry.picture_text = std::move(attachment.picture_text);
        if (attachment.picture && attachment.picture->bytes) {
          entry.number = s.number_for_bytes(Origin::IssueAttachment, std::move(*attachment.picture));
        }
      }
      const auto refs = s.wanted_issue_attachments.find(attachment.key);
      if (!kept && refs != s.wanted_issue_attachments.end()) {
        pending.changes.insert(pending.changes.end(), refs->second.begin(), refs->second.end());
      }
      table[attachment.key] = std::move(entry);
    }
    // Attachments no longer queued are answered no more.
    for (const auto& [key, entry] : old) {
      s.number_table.erase(entry.number);
      const auto refs = s.wanted_issue_attachments.find(key);
      if (refs != s.wanted_issue_attachments.end()) {
        pending.changes.insert(pending.changes.end(), refs->second.begin(), refs->second.end());
      }
    }
    old = std::move(table);
  }
  finish(std::move(pending));
}

std::optional<std::uint64_t> PictureStore::contact_number(const std::string& contact_id) const {
  std::lock_guard lock(mutex_);
  const State& s = *state_;
  if (!s.account) return std::nullopt;
  const auto found = s.account->contacts.find(contact_id);
  if (found == s.account->contacts.end()) return std::nullopt;
  return found->second.number;
}

// ---- Mini-app icons ----

void PictureStore::mini_apps_listed(std::vector<MiniApp> apps) {
  Pending pending;
  {
    std::lock_guard lock(mutex_);
    State& s = *state_;
    std::vector<MiniApp> old = std::exchange(s.mini_apps, std::move(apps));
    for (const auto& [name, want] : s.wanted_mini_apps) {
      const auto was = std::find_if(old.begin(), old.end(), [&](const MiniApp& app) { return app.name == name; });
      const MiniApp* now = s.mini_app(name);
      const bool same = (was == old.end() && !now) ||
                        (was != old.end() && now && was->icon_picture == now->icon_picture &&
                         was->light_variant == now->light_variant && was->dark_variant == now->dark_variant);
      if (!same) pending.changes.insert(pending.changes.end(), want.references.begin(), want.references.end());
    }
    start_icon_draws_locked(pending);
    send_loader_wants_locked(pending);
  }
  finish(std::move(pending));
}

void PictureStore::set_brightness(bool dark) {
  Pending pending;
  {
    std::lock_guard lock(mutex_);
    State& s = *state_;
    if (s.dark == dark) return;
    s.dark = dark;
    for (const auto& [name, want] : s.wanted_mini_apps) {
      if (s.mini_app(name)) pending.changes.insert(pending.changes.end(), want.references.begin(), want.references.end());
    }
    start_icon_draws_locked(pending);
  }
  finish(std::move(pending));
}

void PictureStore::on_icon_drawn(std::string variant, std::uint32_t side, std::optional<PictureBytes> picture) {
  Pending pending;
  {
    std::lock_guard lock(mutex_);
    State& s = *state_;
    auto& icon = s.icons[{variant, side}];
    if (picture && picture->bytes) {
      if (icon.kind == DrawnPicture::Kind::Ready) {
        const auto held = s.number_table.find(icon.number);
        if (held != s.number_table.end() && same_bytes(held->second.bytes, *picture)) return;
        s.number_table.erase(icon.number);
      }
      icon = {DrawnPicture::Kind::Ready, s.number_for_bytes(Origin::MiniAppIcon, std::move(*picture))};
    } else {
      if (icon.kind == DrawnPicture::Kind::Failed) return;
      s.number_table.erase(icon.number);
      icon = {DrawnPicture::Kind::Failed, 0};
    }
    for (const auto& app : s.mini_apps) {
      if (s.icon_variant(app) != variant) continue;
      auto refs = mini_app_references_locked(app.name);
      pending.changes.insert(pending.changes.end(), refs.begin(), refs.end());
    }
  }
  finish(std::move(pending));
}

// ---- Agent-page stands ----

std::shared_ptr<AgentPageStand> PictureStore::stand_pictures(const std::weak_ptr<PictureStore>& weak,
                                                             const std::string& address) {
  if (!is_web_address(address)) return std::make_shared<AgentPageStand>();
  auto store = weak.lock();
  if (!store) return std::make_shared<AgentPageStand>();
  std::shared_ptr<AgentPagePictureSource> pages;
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(store->mutex_);
    const State& s = *store->state_;
    if (!s.account) return std::make_shared<AgentPageStand>();
    pages = s.account->sources.agent_pages;
    generation = s.account->generation;
  }
  // The page's state is asked with the lock released.
  const AgentPageState state = pages ? pages->page_state(address) : AgentPageState{};
  std::shared_ptr<AgentPageStand> stand;
  bool queue_refresh = false;
  {
    std::lock_guard lock(store->mutex_);
    State& s = *store->state_;
    if (!s.account || s.account->generation != generation) return std::make_shared<AgentPageStand>();
    AccountPart& part = *s.account;
    auto watch = StandWatch::make(state);
    const std::uint64_t number = part.stand_counter++;
    part.stands[address].push_back({number, watch});
    queue_refresh = !std::exchange(part.stand_refresh_queued, true);
    stand = std::make_shared<AgentPageStand>(address, weak, part.sources.agent_pages, part.generation, number,
                                             std::move(watch));
  }
  if (queue_refresh) {
    store->poster_->post([weak] {
      if (auto held = weak.lock()) held->refresh_stands();
      return std::vector<PictureReference>{};
    });
  }
  return stand;
}

void PictureStore::let_go_stand(const std::string& key, std::uint64_t generation, std::uint64_t number) {
  std::shared_ptr<StandWatch> closed;
  bool queue_refresh = false;
  {
    std::lock_guard lock(mutex_);
    State& s = *state_;
    if (!s.account || s.account->generation != generation) return;
    const auto page = s.account->stands.find(key);
    if (page == s.account->stands.end()) return;
    auto& list = page->second;
    const auto entry = std::find_if(list.begin(), list.end(), [number](const StandEntry& e) { return e.number == number; });
    if (entry == list.end()) return;
    closed = std::move(entry->watch);
    list.erase(entry);
    if (list.empty()) s.account->stands.erase(page);
    queue_refresh = !std::exchange(s.account->stand_refresh_queued, true);
  }
  closed->close();
  if (queue_refresh) {
    poster_->post([weak = weak_from_this()] {
      if (auto held = weak.lock()) held->refresh_stands();
      return std::vector<PictureReference>{};
    });
  }
}

void PictureStore::refresh_stands() {
  Pending pending;
  {
    std::lock_guard lock(mutex_);
    if (!state_->account) return;
    state_->account->stand_refresh_queued = false;
    send_loader_wants_locked(pending);
  }
  finish(std::move(pending));
}

}  // namespace tavrin::app_binding
