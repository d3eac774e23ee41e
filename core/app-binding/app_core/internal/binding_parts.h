#pragma once

// The binding's shared parts that the app core makes at start and drops at
// its stop: the kernel gate (window commands the kernel did not take and its
// listeners), the kernel link and the delivery of UI-thread jobs over the
// drawing-thread port, the screen-data waits (document and change tables),
// and the picture store registered with the core's image folder.
//
// Owner: the core's thread (made in start, stopped in the shutdown).

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "core/app-binding/app_core/core_log_port.h"
#include "core/app-binding/kernel_delivery.h"
#include "core/app-binding/kernel_registries.h"
#include "core/app-binding/picture_store.h"
#include "core/app-binding/screen_data_answer.h"
#include "core/app-binding/screen_data_fetch.h"

namespace tavrin::runtime {
class Clock;
}  // namespace tavrin::runtime

namespace tavrin::app_core {

// The answer of a screen-data document waiter: the document's bytes, a
// rejection, a failure, or abandoned. A cell closed without a value is "not
// taken".
struct ScreenDataDocumentAbandoned {};
using ScreenDataDocumentAnswer =
    std::variant<std::shared_ptr<const std::vector<std::uint8_t>>, app_binding::ScreenDataRejected,
                 app_binding::ScreenDataFailed, ScreenDataDocumentAbandoned>;

struct ScreenDataWaitTables {
  std::shared_ptr<app_binding::ScreenDataWaits<ScreenDataDocumentAnswer>> documents =
      std::make_shared<app_binding::ScreenDataWaits<ScreenDataDocumentAnswer>>();
  // Yes when the change was committed, no when it was not taken.
  std::shared_ptr<app_binding::ScreenDataWaits<bool>> changes =
      std::make_shared<app_binding::ScreenDataWaits<bool>>();
};

struct BindingParts {
  std::shared_ptr<app_binding::KernelGate> gate;
  std::shared_ptr<app_binding::KernelLink> link;
  std::shared_ptr<app_binding::DrawingThreadPort> drawing_thread;
  ScreenDataWaitTables waits;
  app_binding::PictureStore::Made pictures;
};

// Makes the parts over `kernel` (weakly held by the link) and logs
// "kernel_gate started", "screen_data_waits started" and "picture_store
// started folder={}".
[[nodiscard]] BindingParts make_binding_parts(std::shared_ptr<app_binding::DrawingThreadPort> drawing_thread,
                                              std::weak_ptr<app_binding::KernelPort> kernel,
                                              std::shared_ptr<runtime::Clock> clock, const std::string& data_folder,
                                              CoreLogPort& log);

// Closes the kernel link (queued jobs then do nothing), detaches and drops
// the picture store and drops the gate and the waits (a waiter still open
// sees its cell closed), logging "picture_store stopped", "kernel_gate
// stopped listeners={}" and "screen_data_waits stopped".
void stop_binding_parts(BindingParts parts, CoreLogPort& log);

// The port used when the caller gives none: no UI thread takes jobs, so a
// slot is released unrun.
class NoDrawingThread final : public app_binding::DrawingThreadPort {
 public:
  void post(std::shared_ptr<app_binding::UiThreadJobSlot>) override {}
};

}  // namespace tavrin::app_core
