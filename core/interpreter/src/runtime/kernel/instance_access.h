#pragma once

// The kernel as `InstanceHandle` reaches it: each handle input becomes the
// kernel input of the same meaning, given through the kernel's one door, and
// each direct entry runs on the running program (the entries live in
// instance_entries.cpp). A closed kernel answers every entry with its
// not-running answer (255, false or none).
//
// Owner: the kernel's thread (the kernel's thread rule applies); the reads
// (`holds_node`, `runtime_path_check`, `window_of`, `get_local`) may come from
// any thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/interpreter/src/runtime/instance/instance_handle.h"
#include "core/interpreter/src/runtime/kernel/kernel.h"

namespace tavrin::interpreter::kernel {

// The record `InstanceHandle::answer` carries: the answer's kind word and its
// name (the event name the instance's handlers take). The handle's further
// word is the answer's 64-bit value, the key of the atom it answers.
struct DispatchRecord {
  std::uint64_t kind = 0;
  std::string name;
};

// What the records listener hears of each answer, boxed.
struct AnsweredRecord {
  std::string name;
  // The instance's screen; none when no program runs or the instance is gone.
  std::optional<std::string> screen;
  std::uint64_t instance = 0;
  std::uint64_t value = 0;
  std::uint64_t kind = 0;
  // The answer before its last mapping: 0 refused, 3 not delivered, else the
  // byte the instance's handlers gave.
  std::uint8_t result = 0;
};

class KernelInstanceAccess final : public instance::InstanceKernel {
 public:
  // `pictures` takes the runtime-path picture tokens the instances confirm;
  // none confirms nothing.
  explicit KernelInstanceAccess(std::shared_ptr<Kernel> kernel,
                                std::shared_ptr<instance::PictureSink> pictures = nullptr)
      : kernel_(std::move(kernel)), pictures_(std::move(pictures)) {}

  std::uint8_t take_input(instance::KernelInput input) override;
  std::optional<bool> holds_node(std::uint64_t instance, std::uint64_t render_id) override;

  // The event record is a boxed `InstanceEvent`; the word is the node it
  // happened on, which the input pre-check tests. 2 refused, 0 when the
  // instance is not mounted or the event names a reserved event, 1 when its
  // handlers took it.
  std::uint8_t deliver_event(std::uint64_t instance, std::uint64_t word, instance::Carried event,
                             std::uint32_t number) override;
  // `first` is the length left below the visible end, `second` the visible
  // length, `number` nonzero when the scroll is at rest. 0: no page wanted.
  std::uint8_t next_page(std::uint64_t instance, std::uint64_t render_id, double first, double second,
                         std::uint32_t number) override;
  bool runtime_path_check(std::uint64_t instance, std::uint64_t render_id, std::uint8_t slot,
                          std::uint64_t token) override;
  std::shared_ptr<instance::PictureSink> picture_sink() override { return pictures_; }
  std::optional<std::uint64_t> attach_source(std::uint64_t instance, instance::Carried source,
                                             std::string description) override;
  std::optional<std::uint64_t> window_of(std::uint64_t instance) override;
  std::optional<json::JsonValue> get_local(std::uint64_t instance, const std::string& name) override;
  // The item is the offered event's name. 1 when the instance took it, 0
  // when it is not mounted or the name is reserved.
  std::uint8_t offer_to(std::uint64_t instance, std::string item, json::JsonValue value) override;
  // The record is a boxed `DispatchRecord`. 0 delivered and handled, 3 no
  // program, 4 the handlers answered with changes, 6 or 7 the handlers'
  // other answers (4, or 5 and above); a refused answer gives 0 as well.
  std::uint8_t answer_record(instance::DispatchAnswer answer) override;

 private:
  std::shared_ptr<Kernel> kernel_;
  std::shared_ptr<instance::PictureSink> pictures_;
};

}  // namespace tavrin::interpreter::kernel
