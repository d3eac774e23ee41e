#pragma once

// The places the picture store takes pictures from, as ports: the core's image
// folder (registered once at start), the account's sources (picture loader,
// character avatar, site icons, contacts, agent-page pictures) handed in at
// attach, and the mini-app icon drawer. The store calls every port with its
// own lock released; a port may answer through its callback at once or later
// from any thread.
//
// TODO: the image folder and the account picture loader (composer, attachments
// and images), the character avatar and site-icon sources (core-side drawing
// wire) and the agent-page picture source (the account's clients) implement
// these ports once they are built.

#include <compare>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "core/app-binding/picture_reference.h"

namespace tavrin::app_binding {

// A picture file of the image folder. `hold_` keeps the file in the folder
// while anything holds it.
struct PictureFile {
  std::string path;
  std::vector<std::uint8_t> header;
  std::shared_ptr<const void> hold_;
};

// A file together with the format code that travels beside it.
struct FilePicture {
  PictureFile file;
  std::uint8_t format = 0;
};

// Encoded picture bytes with their format code.
struct PictureBytes {
  std::uint8_t format = 0;
  std::shared_ptr<const std::vector<std::uint8_t>> bytes;
};

// The state of a picture that the image folder or the account's loader keeps.
// A ready picture comes with the folder's handle.
struct FolderState {
  enum class Kind : std::uint8_t { Waiting, Ready, Failed };
  Kind kind = Kind::Waiting;
  std::uint64_t handle = 0;
};

// The registration of the picture store with the image folder.
class ImageFolderRegistration {
 public:
  virtual ~ImageFolderRegistration() = default;
  [[nodiscard]] virtual FolderState state(const FolderPictureRef& picture) = 0;
  [[nodiscard]] virtual std::optional<FilePicture> picture_file(const FolderPictureRef& picture) = 0;
  // Drops the folder's copy of a picture that could not be read.
  virtual void unreadable(const FolderPictureRef& picture) = 0;
};

// What the image folder tells its listener: a batch of events, each naming the
// key of a folder picture.
class ImageFolderListener {
 public:
  virtual ~ImageFolderListener() = default;
  virtual void folder_changed(std::vector<FolderPictureRef> events) = 0;
};

class ImageFolderService {
 public:
  virtual ~ImageFolderService() = default;
  // Registers `listener` for the folder `folder` (a path).
  [[nodiscard]] virtual std::shared_ptr<ImageFolderRegistration> register_listener(
      std::string folder, std::weak_ptr<ImageFolderListener> listener) = 0;
};

// One item the account's picture loader is asked to fetch.
struct LoaderItem {
  enum class Kind : std::uint8_t { WebPicture, StoredPicture, AgentPage };
  Kind kind = Kind::WebPicture;
  std::string text;
  friend auto operator<=>(const LoaderItem&, const LoaderItem&) = default;
  friend bool operator==(const LoaderItem&, const LoaderItem&) = default;
};
using LoaderWants = std::set<LoaderItem>;

// The account's loader of web and stored pictures.
class AccountPictureLoader {
 public:
  virtual ~AccountPictureLoader() = default;
  // Replaces the complete set of items the loader fetches.
  virtual void want(LoaderWants items) = 0;
  [[nodiscard]] virtual FolderState state(const std::string& text) = 0;
  [[nodiscard]] virtual std::optional<FilePicture> picture_file(std::uint64_t handle) = 0;
  virtual void unreadable(const std::string& text) = 0;
  // Registers the listener told the web addresses whose pictures changed.
  virtual void listen(std::function<void(std::vector<std::string>)> changed) = 0;
};

// The character's look, as its figure description gives it. A named look
// without a glyph has glyph index 255.
struct NamedLook {
  std::uint8_t glyph = 255;
  std::uint8_t material = 0;
  std::uint8_t colour = 0;
};
struct ColouredLook {
  std::uint32_t rgb = 0;  // 24 bits
};
struct PreparedLook {
  std::string value;
};
using FigureLook = std::variant<NamedLook, ColouredLook, PreparedLook>;

// Two named looks are equal when both lack a glyph or all three indices are
// equal; coloured looks by their colour; prepared looks by value; looks of
// different kinds differ.
[[nodiscard]] bool same_look(const FigureLook& a, const FigureLook& b);

class CharacterAvatarSource {
 public:
  virtual ~CharacterAvatarSource() = default;
  // Registers the listener told each look the character takes.
  virtual void listen(std::function<void(FigureLook)> look_changed) = 0;
  // Draws the avatar for `look` at `side` pixels; `done` gets the picture, or
  // nothing when it could not be drawn.
  virtual void draw(FigureLook look, std::uint32_t side,
                    std::function<void(std::optional<PictureBytes>)> done) = 0;
  virtual void unreadable() = 0;
};

// A site icon's load: the icon, no icon at all, or a failure.
struct SiteIconLoad {
  enum class Kind : std::uint8_t { Icon, NoIcon, Failed };
  Kind kind = Kind::Failed;
  std::string picture_text;  // names the icon's content; a new text is a new picture
  PictureBytes icon;
};

class SiteIconSource {
 public:
  virtual ~SiteIconSource() = default;
  virtual void load(std::string host, std::function<void(SiteIconLoad)> done) = 0;
};

struct ContactPicture {
  std::string contact_id;
  std::string picture_text;
  PictureBytes picture;
};

class ContactSource {
 public:
  virtual ~ContactSource() = default;
  // Registers the listener told the whole list of contacts with pictures.
  virtual void listen(std::function<void(std::vector<ContactPicture>)> listed) = 0;
};

// One queued issue attachment: the key its references name (the text after
// "issue_attachments_queue/"), a text naming its picture's content, and the
// picture when it has one.
struct IssueAttachmentPicture {
  std::string key;
  std::string picture_text;
  std::optional<PictureBytes> picture;
};

class IssueAttachmentSource {
 public:
  virtual ~IssueAttachmentSource() = default;
  // Registers the listener told the whole list of queued issue attachments.
  virtual void listen(std::function<void(std::vector<IssueAttachmentPicture>)> listed) = 0;
};

// The state of an agent page's pictures: available, pending with a handle
// that will complete, or absent.
struct AgentPageState {
  enum class Kind : std::uint8_t { Available = 0, Pending = 1, Absent = 2 };
  Kind kind = Kind::Absent;
  std::shared_ptr<const void> pending;
};

class AgentPagePictureSource {
 public:
  virtual ~AgentPagePictureSource() = default;
  [[nodiscard]] virtual AgentPageState page_state(const std::string& address) = 0;
  [[nodiscard]] virtual std::optional<FilePicture> picture_file(const std::string& address,
                                                                const std::string& name) = 0;
};

// The account's picture sources, handed to `attach`. Any may be absent.
struct AccountPictureSources {
  std::shared_ptr<AccountPictureLoader> loader;
  std::shared_ptr<CharacterAvatarSource> character;
  std::shared_ptr<SiteIconSource> site_icons;
  std::shared_ptr<ContactSource> contacts;
  std::shared_ptr<AgentPagePictureSource> agent_pages;
  std::shared_ptr<IssueAttachmentSource> issue_attachments;
};

// One listed mini app: its name, its icon picture text when it has one, and
// the icon variants for a light and a dark window.
struct MiniApp {
  std::string name;
  std::optional<std::string> icon_picture;
  std::string light_variant;
  std::string dark_variant;
};

class MiniAppIconDrawer {
 public:
  virtual ~MiniAppIconDrawer() = default;
  virtual void draw(std::string variant, std::uint32_t side,
                    std::function<void(std::optional<PictureBytes>)> done) = 0;
};

}  // namespace tavrin::app_binding
