#include "core/app-binding/app_core/internal/binding_parts.h"

#include <utility>

namespace tavrin::app_core {
namespace {

// The core's image folder as this build has it: it holds no pictures, so
// every folder picture answers failed and has no file.
// TODO: the image folder service of the account's picture loader replaces
// this once it is built.
class EmptyImageFolder final : public app_binding::ImageFolderService,
                               public app_binding::ImageFolderRegistration {
 public:
  std::shared_ptr<app_binding::ImageFolderRegistration> register_listener(
      std::string, std::weak_ptr<app_binding::ImageFolderListener>) override {
    return std::make_shared<EmptyImageFolder>();
  }
  app_binding::FolderState state(const app_binding::FolderPictureRef&) override {
    return {app_binding::FolderState::Kind::Failed, 0};
  }
  std::optional<app_binding::FilePicture> picture_file(const app_binding::FolderPictureRef&) override {
    return std::nullopt;
  }
  void unreadable(const app_binding::FolderPictureRef&) override {}
};

}  // namespace

BindingParts make_binding_parts(std::shared_ptr<app_binding::DrawingThreadPort> drawing_thread,
                                std::weak_ptr<app_binding::KernelPort> kernel, std::shared_ptr<runtime::Clock> clock,
                                const std::string& data_folder, CoreLogPort& log) {
  BindingParts parts;
  parts.drawing_thread = drawing_thread ? std::move(drawing_thread) : std::make_shared<NoDrawingThread>();
  parts.gate = std::make_shared<app_binding::KernelGate>();
  log.write_line("kernel_gate started");
  parts.link = std::make_shared<app_binding::KernelLink>(std::move(kernel));
  log.write_line("screen_data_waits started");
  const app_binding::KernelDelivery delivery(parts.link, parts.drawing_thread);
  parts.pictures = app_binding::PictureStore::create(std::make_shared<app_binding::KernelUiThreadPoster>(delivery),
                                                     std::move(clock), nullptr,
                                                     std::make_shared<EmptyImageFolder>(), data_folder);
  log.write_line("picture_store started folder=images");
  return parts;
}

void stop_binding_parts(BindingParts parts, CoreLogPort& log) {
  parts.link->close();
  if (parts.pictures.store) parts.pictures.store->detach();
  parts.pictures = {};
  log.write_line("picture_store stopped");
  log.write_line("kernel_gate stopped listeners=" + std::to_string(parts.gate->entries()));
  parts.gate.reset();
  parts.waits.documents.reset();
  parts.waits.changes.reset();
  log.write_line("screen_data_waits stopped");
}

}  // namespace tavrin::app_core
