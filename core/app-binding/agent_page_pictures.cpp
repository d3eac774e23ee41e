#include "core/app-binding/agent_page_pictures.h"

#include <utility>

#include "core/app-binding/picture_store.h"

namespace tavrin::app_binding {

namespace {

std::uint8_t watch_value(AgentPageState::Kind kind) {
  switch (kind) {
    case AgentPageState::Kind::Available:
      return StandWatch::kAvailable;
    case AgentPageState::Kind::Pending:
      return StandWatch::kPending;
    case AgentPageState::Kind::Absent:
      return StandWatch::kAbsent;
  }
  return StandWatch::kAbsent;
}

}  // namespace

std::shared_ptr<StandWatch> StandWatch::make(const AgentPageState& state) {
  auto watch = std::make_shared<StandWatch>();
  watch->value_ = watch_value(state.kind);
  if (watch->value_ == kPending) watch->pending_ = state.pending;
  return watch;
}

std::shared_ptr<StandWatch> StandWatch::make_closed() {
  auto watch = std::make_shared<StandWatch>();
  watch->closed_ = true;
  return watch;
}

StandWatch::Reading StandWatch::read() const {
  std::lock_guard lock(mutex_);
  return {value_, pending_, closed_, version_};
}

void StandWatch::when_changed(std::uint64_t seen_version, std::function<void()> wake) {
  {
    std::lock_guard lock(mutex_);
    if (!closed_ && version_ == seen_version) {
      waiters_.push_back(std::move(wake));
      return;
    }
  }
  wake();
}

std::vector<std::function<void()>> StandWatch::take_waiters_locked() {
  ++version_;
  return std::exchange(waiters_, {});
}

void StandWatch::send(const AgentPageState& state) {
  std::vector<std::function<void()>> woken;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    value_ = watch_value(state.kind);
    pending_ = value_ == kPending ? state.pending : nullptr;
    woken = take_waiters_locked();
  }
  for (auto& wake : woken) wake();
}

void StandWatch::close() {
  std::vector<std::function<void()>> woken;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    closed_ = true;
    woken = take_waiters_locked();
  }
  for (auto& wake : woken) wake();
}

AgentPageStand::AgentPageStand() : watch_(StandWatch::make_closed()) {}

AgentPageStand::AgentPageStand(std::string key, std::weak_ptr<PictureStore> store,
                               std::shared_ptr<AgentPagePictureSource> source, std::uint64_t generation,
                               std::uint64_t number, std::shared_ptr<StandWatch> watch)
    : closed_(false),
      key_(std::move(key)),
      store_(std::move(store)),
      source_(std::move(source)),
      generation_(generation),
      number_(number),
      watch_(std::move(watch)) {}

AgentPageStand::~AgentPageStand() {
  if (closed_) return;
  if (auto store = store_.lock()) store->let_go_stand(key_, generation_, number_);
}

std::optional<FilePicture> AgentPageStand::picture_file(const std::string& name) const {
  if (closed_ || !source_) return std::nullopt;
  return source_->picture_file(key_, name);
}

}  // namespace tavrin::app_binding
