#pragma once

// Test doubles of the picture store's sources: each records what it was asked
// and keeps the callbacks it was given, so a test completes loads when and in
// the order it wants. Only tests include this.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/app-binding/picture_sources.h"

namespace tavrin::app_binding::testing {

class FakeFolderRegistration final : public ImageFolderRegistration {
 public:
  FolderState state(const FolderPictureRef& picture) override {
    const auto found = states.find(picture);
    return found == states.end() ? FolderState{} : found->second;
  }
  std::optional<FilePicture> picture_file(const FolderPictureRef& picture) override {
    if (!states.contains(picture)) return std::nullopt;
    return FilePicture{PictureFile{"/data/images/" + picture.id, {}, hold}, 1};
  }
  void unreadable(const FolderPictureRef& picture) override { unreadables.push_back(picture); }

  std::map<FolderPictureRef, FolderState> states;
  std::vector<FolderPictureRef> unreadables;
  std::shared_ptr<const void> hold = std::make_shared<int>(7);
};

class FakeFolderService final : public ImageFolderService {
 public:
  std::shared_ptr<ImageFolderRegistration> register_listener(std::string folder_path,
                                                             std::weak_ptr<ImageFolderListener> registered) override {
    folder = std::move(folder_path);
    listener = std::move(registered);
    return registration;
  }

  std::shared_ptr<FakeFolderRegistration> registration = std::make_shared<FakeFolderRegistration>();
  std::string folder;
  std::weak_ptr<ImageFolderListener> listener;
};

class FakeLoader final : public AccountPictureLoader {
 public:
  void want(LoaderWants items) override {
    std::lock_guard lock(mutex);
    wants.push_back(std::move(items));
  }
  FolderState state(const std::string& text) override {
    std::lock_guard lock(mutex);
    const auto found = states.find(text);
    return found == states.end() ? FolderState{} : found->second;
  }
  std::optional<FilePicture> picture_file(std::uint64_t handle) override {
    return FilePicture{PictureFile{"/data/loaded/" + std::to_string(handle), {}, nullptr}, 2};
  }
  void unreadable(const std::string& text) override { unreadables.push_back(text); }
  void listen(std::function<void(std::vector<std::string>)> changed) override { listener = std::move(changed); }

  std::mutex mutex;
  std::map<std::string, FolderState> states;
  std::vector<LoaderWants> wants;
  std::vector<std::string> unreadables;
  std::function<void(std::vector<std::string>)> listener;
};

class FakeCharacter final : public CharacterAvatarSource {
 public:
  struct Draw {
    FigureLook look;
    std::uint32_t side;
    std::function<void(std::optional<PictureBytes>)> done;
  };
  void listen(std::function<void(FigureLook)> look_changed) override { listener = std::move(look_changed); }
  void draw(FigureLook look, std::uint32_t side, std::function<void(std::optional<PictureBytes>)> done) override {
    draws.push_back({std::move(look), side, std::move(done)});
  }
  void unreadable() override { ++unreadables; }

  std::function<void(FigureLook)> listener;
  std::vector<Draw> draws;
  int unreadables = 0;
};

class FakeSiteIcons final : public SiteIconSource {
 public:
  void load(std::string host, std::function<void(SiteIconLoad)> done) override {
    loads.emplace_back(std::move(host), std::move(done));
  }
  std::vector<std::pair<std::string, std::function<void(SiteIconLoad)>>> loads;
};

class FakeContacts final : public ContactSource {
 public:
  void listen(std::function<void(std::vector<ContactPicture>)> listed) override { listener = std::move(listed); }
  std::function<void(std::vector<ContactPicture>)> listener;
};

class FakeIssueAttachments final : public IssueAttachmentSource {
 public:
  void listen(std::function<void(std::vector<IssueAttachmentPicture>)> listed) override { listener = std::move(listed); }
  std::function<void(std::vector<IssueAttachmentPicture>)> listener;
};

class FakeAgentPages final : public AgentPagePictureSource {
 public:
  AgentPageState page_state(const std::string& address) override {
    std::lock_guard lock(mutex);
    const auto found = states.find(address);
    return found == states.end() ? AgentPageState{} : found->second;
  }
  std::optional<FilePicture> picture_file(const std::string& address, const std::string& name) override {
    return FilePicture{PictureFile{address + "#" + name, {}, nullptr}, 1};
  }
  std::mutex mutex;
  std::map<std::string, AgentPageState> states;
};

class FakeIconDrawer final : public MiniAppIconDrawer {
 public:
  void draw(std::string variant, std::uint32_t side, std::function<void(std::optional<PictureBytes>)> done) override {
    draws.push_back({std::move(variant), side, std::move(done)});
  }
  struct Draw {
    std::string variant;
    std::uint32_t side;
    std::function<void(std::optional<PictureBytes>)> done;
  };
  std::vector<Draw> draws;
};

inline PictureBytes png_bytes(std::uint8_t marker) {
  return {0, std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{0x89, 'P', 'N', 'G', marker})};
}

}  // namespace tavrin::app_binding::testing
