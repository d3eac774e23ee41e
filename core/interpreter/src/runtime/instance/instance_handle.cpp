#include "core/interpreter/src/runtime/instance/instance_handle.h"

#include "core/interpreter/src/runtime/instance/picture_side.h"

namespace tavrin::interpreter::instance {

std::uint8_t KernelInput::case_number() const noexcept {
  static constexpr std::uint8_t kCases[] = {10, 12, 13, 14, 15, 16, 18, 22, 23};
  return kCases[input.index()];
}

std::uint8_t InstanceHandle::take(decltype(KernelInput::input) input) {
  return kernel_->take_input(KernelInput{instance_, std::move(input)});
}

std::uint8_t InstanceHandle::holds_node(std::uint64_t render_id) {
  const auto holds = kernel_->holds_node(instance_, render_id);
  if (!holds) return 255;
  return *holds ? 1 : 0;
}

bool InstanceHandle::set_region(double width, double height) {
  return take(KernelInput::SetRegion{width, height}) == 1;
}

std::uint8_t InstanceHandle::deliver_report(std::uint64_t word, std::shared_ptr<const ReportRecord> report) {
  const std::uint8_t answer = take(KernelInput::DeliverReport{word, std::move(report)});
  return answer == 255 ? 0 : answer;
}

bool InstanceHandle::report_case(std::uint64_t word, std::uint32_t number) {
  return take(KernelInput::ReportCase{word, number}) == 2;
}

std::uint8_t InstanceHandle::set_local(std::uint64_t target, std::string name, json::JsonValue value) {
  return take(KernelInput::SetLocal{target, std::move(name), std::move(value)});
}

std::uint8_t InstanceHandle::images_shown(const std::vector<std::pair<std::string, std::uint32_t>>& images) {
  KernelInput::ImagesShown shown;
  for (const auto& [picture, side] : images) {
    if (side == 0) continue;
    shown.images.emplace_back(picture, picture::side_step(side));
  }
  return take(std::move(shown));
}

std::uint8_t InstanceHandle::nodes_visible(const std::vector<std::pair<std::uint64_t, double>>& nodes) {
  KernelInput::NodesVisible visible;
  for (const auto& [id, fraction] : nodes) {
    if (fraction > 0 && fraction <= 1) visible.nodes.emplace_back(id, fraction);
  }
  return take(std::move(visible));
}

bool InstanceHandle::report_measures(std::uint64_t word, std::shared_ptr<const MeasuresRecord> measures) {
  return take(KernelInput::ReportMeasures{word, std::move(measures)}) == 2;
}

bool InstanceHandle::complete(std::uint64_t word) { return take(KernelInput::Complete{word}) == 1; }

std::uint8_t InstanceHandle::deliver_value(std::uint64_t word, json::JsonValue value, std::string text) {
  const std::uint8_t answer = take(KernelInput::DeliverValue{word, std::move(value), std::move(text)});
  return answer == 255 ? 0 : answer;
}

std::uint8_t InstanceHandle::deliver_event(std::uint64_t word, Carried event, std::uint32_t number) {
  return kernel_->deliver_event(instance_, word, std::move(event), number);
}

std::uint8_t InstanceHandle::scroll_measured(std::uint64_t render_id, double first, double second,
                                             std::uint32_t number) {
  return kernel_->next_page(instance_, render_id, first, second, number);
}

std::shared_ptr<PictureSink> InstanceHandle::checked_sink(std::uint64_t render_id, std::string_view prop,
                                                          std::uint64_t token) {
  std::uint8_t slot = 0;
  if (prop == "runtime_path") {
    slot = 0;
  } else if (prop == "badge_runtime_path") {
    slot = 1;
  } else {
    return nullptr;
  }
  if (!kernel_->runtime_path_check(instance_, render_id, slot, token)) return nullptr;
  return kernel_->picture_sink();
}

bool InstanceHandle::runtime_path_confirm(std::uint64_t render_id, std::string_view prop, std::uint64_t token) {
  auto sink = checked_sink(render_id, prop, token);
  return sink && sink->notify(token);
}

Carried InstanceHandle::runtime_path_take(std::uint64_t render_id, std::string_view prop, std::uint64_t token) {
  auto sink = checked_sink(render_id, prop, token);
  return sink ? sink->make_record(token) : nullptr;
}

std::optional<std::uint64_t> InstanceHandle::attach_source(Carried source, std::string description) {
  return kernel_->attach_source(instance_, std::move(source), std::move(description));
}

std::optional<std::uint64_t> InstanceHandle::window_of() { return kernel_->window_of(instance_); }

std::optional<json::JsonValue> InstanceHandle::get_local(const std::string& name) {
  return kernel_->get_local(instance_, name);
}

std::uint8_t InstanceHandle::offer(std::string item, json::JsonValue value) {
  return kernel_->offer_to(instance_, std::move(item), std::move(value));
}

std::uint8_t InstanceHandle::answer(Carried record, std::uint64_t word) {
  return kernel_->answer_record(DispatchAnswer{std::move(record), word, -1, instance_});
}

}  // namespace tavrin::interpreter::instance
