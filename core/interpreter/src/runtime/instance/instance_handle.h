#pragma once

// The handle through which code outside the interpreter reaches one mounted
// screen instance: each operation adds the instance id to its arguments and
// hands them to the interpreter kernel as one numbered kernel input or one
// direct kernel entry. The handle holds no state and decides nothing; a
// kernel that runs no program answers 255, which the operations pass on or
// turn into false, 0 or none as each says.
//
// Owner: the kernel's thread; the kernel stops the process when an input
// comes from another thread. The handle itself may be held anywhere.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/base/json_value.h"

namespace tavrin::interpreter::instance {

// Records the kernel defines; the handle only carries them.
struct ReportRecord;

struct MeasuresRecord {
  // TODO: the kernel's measured-item record; values stand in.
  std::vector<json::JsonValue> items;
  std::uint64_t word = 0;
  std::array<std::pair<double, double>, 3> pairs{};
  // Finite and not negative; the caller checks them.
  double first_length = 0;
  double second_length = 0;
  std::uint8_t flag = 0;
};

// The kernel inputs the handle makes, by their case numbers.
struct KernelInput {
  struct SetLocal {  // 10
    std::uint64_t target = 0;
    std::string name;
    json::JsonValue value;
  };
  struct ReportMeasures {  // 12
    std::uint64_t word = 0;
    std::shared_ptr<const MeasuresRecord> measures;
  };
  struct ReportCase {  // 13
    std::uint64_t word = 0;
    std::uint32_t number = 0;
  };
  struct SetRegion {  // 14
    double width = 0;
    double height = 0;
  };
  struct DeliverValue {  // 15
    std::uint64_t word = 0;
    json::JsonValue value;
    std::string text;
  };
  struct DeliverReport {  // 16
    std::uint64_t word = 0;
    std::shared_ptr<const ReportRecord> report;
  };
  struct ImagesShown {  // 18
    std::vector<std::pair<std::string, std::uint32_t>> images;
  };
  struct Complete {  // 22
    std::uint64_t word = 0;
  };
  struct NodesVisible {  // 23
    std::vector<std::pair<std::uint64_t, double>> nodes;
  };
  std::uint64_t instance = 0;
  std::variant<SetLocal, ReportMeasures, ReportCase, SetRegion, DeliverValue, DeliverReport, ImagesShown, Complete,
               NodesVisible>
      input;

  // The kernel's case number of the input.
  [[nodiscard]] std::uint8_t case_number() const noexcept;
};

// A value the kernel defines and the handle only carries.
using Carried = std::shared_ptr<const void>;

// Where the kernel hands runtime-path picture tokens on.
class PictureSink {
 public:
  virtual ~PictureSink() = default;
  // Tells the sink that the token's picture is wanted; its answer.
  virtual bool notify(std::uint64_t token) = 0;
  // The sink's record for the token.
  virtual Carried make_record(std::uint64_t token) = 0;
};

// A dispatch answer as the kernel's records entry takes it: the record, one
// further word, the marker -1 and the instance id.
struct DispatchAnswer {
  Carried record;
  std::uint64_t word = 0;
  std::int64_t marker = -1;
  std::uint64_t instance = 0;
};

// The interpreter kernel as the handle calls it: the numbered inputs, and the
// direct entries. A kernel that has no program answers each entry with its
// not-running answer (255, false or none); so does a kernel that does not
// offer an entry (the defaults below).
class InstanceKernel {
 public:
  virtual ~InstanceKernel() = default;
  // The status byte of one input; 255 when no program runs.
  virtual std::uint8_t take_input(KernelInput input) = 0;
  // Whether the running instance holds the node; none when no program runs.
  [[nodiscard]] virtual std::optional<bool> holds_node(std::uint64_t instance, std::uint64_t render_id) = 0;

  // The program's answer to an event of the instance.
  virtual std::uint8_t deliver_event(std::uint64_t /*instance*/, std::uint64_t /*word*/, Carried /*event*/,
                                     std::uint32_t /*number*/) {
    return 255;
  }
  // The next-page entry for a measured scroll node of the instance.
  virtual std::uint8_t next_page(std::uint64_t /*instance*/, std::uint64_t /*render_id*/, double /*first*/, double /*second*/,
                                 std::uint32_t /*number*/) {
    return 255;
  }
  // Whether the instance's picture slot of the node is in state 2 and holds
  // the token.
  virtual bool runtime_path_check(std::uint64_t /*instance*/, std::uint64_t /*render_id*/, std::uint8_t /*slot*/,
                                  std::uint64_t /*token*/) {
    return false;
  }
  [[nodiscard]] virtual std::shared_ptr<PictureSink> picture_sink() { return nullptr; }
  // Registers a chat-card source with the instance: its registration id.
  virtual std::optional<std::uint64_t> attach_source(std::uint64_t /*instance*/, Carried /*source*/,
                                                     std::string /*description*/) {
    return std::nullopt;
  }
  // The window of the running program that shows the instance.
  [[nodiscard]] virtual std::optional<std::uint64_t> window_of(std::uint64_t /*instance*/) {
    return std::nullopt;
  }
  [[nodiscard]] virtual std::optional<json::JsonValue> get_local(std::uint64_t /*instance*/, const std::string& /*name*/) {
    return std::nullopt;
  }
  // The offer entry, target case 1: (instance, item).
  virtual std::uint8_t offer_to(std::uint64_t /*instance*/, std::string /*item*/, json::JsonValue /*value*/) {
    return 255;
  }
  // The records entry.
  virtual std::uint8_t answer_record(DispatchAnswer /*answer*/) {
    return 255;
  }
};

class InstanceHandle {
 public:
  InstanceHandle(std::shared_ptr<InstanceKernel> kernel, std::uint64_t instance)
      : kernel_(std::move(kernel)), instance_(instance) {}

  [[nodiscard]] std::uint64_t instance() const noexcept { return instance_; }

  // 255 when no program runs, else 1 or 0.
  std::uint8_t holds_node(std::uint64_t render_id);
  bool set_region(double width, double height);
  std::uint8_t deliver_report(std::uint64_t word, std::shared_ptr<const ReportRecord> report);
  bool report_case(std::uint64_t word, std::uint32_t number);
  std::uint8_t set_local(std::uint64_t target, std::string name, json::JsonValue value);
  // Sides go up to their step of the picture ladder; side 0 is dropped.
  std::uint8_t images_shown(const std::vector<std::pair<std::string, std::uint32_t>>& images);
  // Only fractions in (0, 1] pass.
  std::uint8_t nodes_visible(const std::vector<std::pair<std::uint64_t, double>>& nodes);
  bool report_measures(std::uint64_t word, std::shared_ptr<const MeasuresRecord> measures);
  bool complete(std::uint64_t word);
  std::uint8_t deliver_value(std::uint64_t word, json::JsonValue value, std::string text);

  // The direct entries.
  std::uint8_t deliver_event(std::uint64_t word, Carried event, std::uint32_t number);
  std::uint8_t scroll_measured(std::uint64_t render_id, double first, double second, std::uint32_t number);
  // "runtime_path" is slot 0 and "badge_runtime_path" slot 1; any other prop
  // fails the check. When the check holds: the sink's answer to the token.
  bool runtime_path_confirm(std::uint64_t render_id, std::string_view prop, std::uint64_t token);
  // When the check holds: the sink's record for the token.
  Carried runtime_path_take(std::uint64_t render_id, std::string_view prop, std::uint64_t token);
  std::optional<std::uint64_t> attach_source(Carried source, std::string description);
  std::optional<std::uint64_t> window_of();
  std::optional<json::JsonValue> get_local(const std::string& name);
  std::uint8_t offer(std::string item, json::JsonValue value);
  std::uint8_t answer(Carried record, std::uint64_t word);

 private:
  // The picture sink, when the runtime-path check of the node holds.
  std::shared_ptr<PictureSink> checked_sink(std::uint64_t render_id, std::string_view prop, std::uint64_t token);

  std::uint8_t take(decltype(KernelInput::input) input);

  std::shared_ptr<InstanceKernel> kernel_;
  std::uint64_t instance_;
};

}  // namespace tavrin::interpreter::instance
