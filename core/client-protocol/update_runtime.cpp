#include "core/client-protocol/update_runtime.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>

#include <array>
#include <chrono>

#include "core/client-protocol/update_install.h"
#include "core/runtime/clock.h"

namespace tavrin::client_protocol::update {

struct UpdateRuntime::Private {};

namespace {

constexpr std::uint64_t kFeedLimit = 65'536;
constexpr double kDownloadStallSeconds = 60;

// SHA-256 of a whole file, read through an open descriptor.
std::optional<std::array<std::uint8_t, 32>> sha256_of_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  const OwnedFd owned(fd);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> sha(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!sha || EVP_DigestInit_ex(sha.get(), EVP_sha256(), nullptr) != 1) return std::nullopt;
  std::array<std::uint8_t, 65536> buffer{};
  while (true) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (got == 0) break;
    if (EVP_DigestUpdate(sha.get(), buffer.data(), static_cast<std::size_t>(got)) != 1) return std::nullopt;
  }
  std::array<std::uint8_t, 32> digest{};
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(sha.get(), digest.data(), &length) != 1) return std::nullopt;
  return digest;
}

std::uint64_t now_seconds(const runtime::RuntimeHandle& runtime) {
  const std::int64_t millis = runtime.clock()->now_millis();
  return millis <= 0 ? 0 : static_cast<std::uint64_t>(millis) / 1000;
}

}  // namespace

UpdateRuntime::UpdateRuntime(const Private&, UpdateConfig config, signed_document::TrustedKeys keys,
                             std::shared_ptr<HttpTransport> transport, std::shared_ptr<RandomSource> random,
                             runtime::RuntimeHandle runtime)
    : config_(std::move(config)),
      keys_(std::move(keys)),
      transport_(std::move(transport)),
      random_(std::move(random)),
      runtime_(std::move(runtime)),
      stage_(config_.data_folder / "update", "zip") {}

Expected<std::shared_ptr<UpdateRuntime>> UpdateRuntime::open(UpdateConfig config,
                                                             std::shared_ptr<HttpTransport> transport,
                                                             std::shared_ptr<RandomSource> random,
                                                             runtime::RuntimeHandle runtime,
                                                             std::function<void(const UpdateState&)> on_state) {
  auto keys = signed_document::TrustedKeys::from_json(config.trusted_keys_json, 2, 2);
  if (!keys || keys->has_duplicates()) {
    return tl::unexpected(Failure{"invalid_argument", "the updater's trusted keys are not two different P-256 keys"});
  }
  auto self = std::make_shared<UpdateRuntime>(Private{}, std::move(config), std::move(*keys), std::move(transport),
                                              std::move(random), runtime);
  auto [state_sender, state_receiver] = runtime::unbounded_channel<UpdateState>();
  auto [effect_sender, effect_receiver] = runtime::unbounded_channel<UpdateEffect>();
  {
    std::lock_guard lock(self->mutex_);
    self->states_.emplace(std::move(state_sender));
    self->effects_.emplace(std::move(effect_sender));
  }
  runtime.spawn(run_effects(self, std::move(effect_receiver)));
  runtime.spawn(forward_states(std::move(state_receiver), std::move(on_state)));
  auto hourly_task = runtime.spawn(hourly(self));
  {
    std::lock_guard lock(self->mutex_);
    self->hourly_task_ = hourly_task.abort_handle();
  }
  return self;
}

void UpdateRuntime::submit(UpdateInput input) {
  std::lock_guard lock(mutex_);
  auto next = step(state_, std::move(input));
  if (next.changed) {
    state_ = std::move(next.state);
    if (states_) (void)states_->send(state_);
  }
  if (next.effect && effects_) (void)effects_->send(std::move(*next.effect));
}

std::uint8_t UpdateRuntime::request_install(bool unattended) {
  std::lock_guard lock(mutex_);
  if (unattended) {
    if (const auto* staged = std::get_if<state::Staged>(&state_)) {
      const std::uint64_t now = now_seconds(runtime_);
      const std::uint64_t age = now > staged->offer.checked_at ? now - staged->offer.checked_at : 0;
      if (age > UINT64_MAX / 1000 || age * 1000 >= kUnattendedAgeMillis + 1) return 3;
    }
  }
  auto next = step(state_, input::Install{unattended});
  const bool took = next.effect.has_value();
  if (next.changed) {
    state_ = std::move(next.state);
    if (states_) (void)states_->send(state_);
  }
  if (next.effect && effects_) (void)effects_->send(std::move(*next.effect));
  if (took) return 0;
  return std::holds_alternative<state::Installing>(state_) ? 2 : 1;
}

UpdateState UpdateRuntime::state() const {
  std::lock_guard lock(mutex_);
  return state_;
}

bool UpdateRuntime::switch_at_exit() {
  std::optional<std::filesystem::path> installed;
  {
    std::lock_guard lock(mutex_);
    installed = installed_;
  }
  if (!installed) return false;
  return switch_current(installed->parent_path(), *installed).has_value();
}

void UpdateRuntime::close() {
  std::lock_guard lock(mutex_);
  states_.reset();
  effects_.reset();
  if (hourly_task_) hourly_task_->abort();
}

runtime::Async<void> UpdateRuntime::forward_states(runtime::UnboundedReceiver<UpdateState> states,
                                                   std::function<void(const UpdateState&)> on_state) {
  while (true) {
    auto next = co_await states.recv();
    if (!next) co_return;
    if (on_state) on_state(*next);
  }
}

runtime::Async<void> UpdateRuntime::hourly(std::weak_ptr<UpdateRuntime> self) {
  while (true) {
    if (auto held = self.lock()) {
      held->check();
    } else {
      co_return;
    }
    const runtime::Clock::duration hour = std::chrono::seconds(3600);
    co_await runtime::sleep_for(hour);
  }
}

runtime::Async<void> UpdateRuntime::run_effects(std::shared_ptr<UpdateRuntime> self,
                                                runtime::UnboundedReceiver<UpdateEffect> effects) {
  const UpdateStage stage = self->stage_;
  auto first_sweep = [stage] { stage.sweep(); };
  auto swept = co_await runtime::run_blocking(std::move(first_sweep));
  (void)swept;
  std::weak_ptr<UpdateRuntime> weak = self;
  self.reset();
  while (true) {
    auto next = co_await effects.recv();
    if (!next) co_return;
    auto held = weak.lock();
    if (!held) co_return;
    if (auto* feed = std::get_if<effect::FetchFeed>(&*next)) {
      co_await held->fetch_feed(feed->required);
    } else if (auto* offer = std::get_if<effect::FetchOffer>(&*next)) {
      co_await held->fetch_offer(std::move(offer->offer));
    } else if (auto* install = std::get_if<effect::Install>(&*next)) {
      co_await held->install(std::move(install->offer));
    } else {
      auto sweep = [stage] { stage.sweep(); };
      auto done = co_await runtime::run_blocking(std::move(sweep));
      (void)done;
    }
  }
}

runtime::Async<void> UpdateRuntime::fetch_feed(bool) {
  const UpdateStage stage = stage_;
  auto random = random_;
  using Read = std::pair<std::optional<std::uint64_t>, storage::IoResult<std::array<std::uint8_t, 16>>>;
  auto read_job = [stage, random]() -> Read { return {stage.read_serial(), stage.rollout_seed(*random)}; };
  auto read = co_await runtime::run_blocking(std::move(read_job));
  if (!read) {
    submit(input::CheckFailed{UpdateFailure::of(UpdateFailure::step_lost)});
    co_return;
  }
  if (!read->second) {
    submit(input::CheckFailed{UpdateFailure::of(UpdateFailure::storage)});
    co_return;
  }
  const std::optional<std::uint64_t> stored = read->first;

  HttpRequest request;
  request.url = config_.feed_url;
  request.replayable = true;
  auto transport = transport_;
  const BodyBound feed_bound{"update_feed", kFeedLimit};
  auto answer = co_await transport->send(std::move(request), feed_bound);
  if (!answer || answer->head.status != 200) {
    submit(input::CheckFailed{UpdateFailure::of(UpdateFailure::feed_unreachable)});
    co_return;
  }
  if (!answer->body) {  // the body went over its bound
    submit(input::CheckFailed{UpdateFailure::of_feed(FeedFailure::feed_size)});
    co_return;
  }
  const std::string envelope(answer->body->begin(), answer->body->end());
  const RolloutContext rollout{*read->second, static_cast<std::int64_t>(now_seconds(runtime_))};
  CheckResult result = update::check(envelope, keys_, config_.client, stored, rollout);
  if (auto* failure = std::get_if<FeedFailure>(&result)) {
    submit(input::CheckFailed{UpdateFailure::of_feed(*failure)});
    co_return;
  }
  const std::uint64_t serial = std::visit(
      [](const auto& value) -> std::uint64_t {
        if constexpr (std::is_same_v<std::decay_t<decltype(value)>, FeedFailure>) {
          return 0;
        } else {
          return value.serial;
        }
      },
      result);
  if (serial != stored.value_or(0)) {
    auto write_job = [stage, serial] { return stage.write_serial(serial).has_value(); };
    auto written = co_await runtime::run_blocking(std::move(write_job));
    if (!written.value_or(false)) {
      submit(input::CheckFailed{UpdateFailure::of(UpdateFailure::storage)});
      co_return;
    }
  }
  if (auto* offer = std::get_if<CheckedOffer>(&result)) {
    submit(input::CheckOffer{std::move(offer->offer), offer->held});
  } else if (std::holds_alternative<UpToDate>(result)) {
    submit(input::CheckUpToDate{});
  } else if (std::holds_alternative<BelowMinimumOs>(result)) {
    submit(input::CheckMinimumOs{});
  } else {
    submit(input::CheckBundleAddress{});
  }
}

runtime::Async<void> UpdateRuntime::fetch_offer(UpdateOffer offer) {
  // TODO: patches are not applied on this build (their archive format is
  // not fixed yet): the client never says it can take one, so the package
  // is always downloaded whole.
  submit(input::StartFetching{});
  const UpdateStage stage = stage_;
  const std::string build = offer.build;
  auto open_job = [stage, build] { return stage.open_package(build); };
  auto opened = co_await runtime::run_blocking(std::move(open_job));
  if (!opened || !*opened) {
    submit(input::DownloadFinished{UpdateFailure::of(opened ? UpdateFailure::storage : UpdateFailure::step_lost)});
    co_return;
  }
  auto part = std::make_shared<OpenPart>(std::move(**opened));
  const auto remove_part = [part]() { (void)::unlink(part->part_path.c_str()); };

  HttpRequest request;
  request.url = offer.bundle.url;
  request.replayable = true;
  auto transport = transport_;
  // One byte more than announced is allowed in, so that a longer file is
  // seen for what it is.
  const StreamingBound bundle_bound{offer.bundle.size + 1, BodyBound{"update_bundle", offer.bundle.size + 1}};
  auto streaming = co_await transport->send_streaming(std::move(request), kDownloadStallSeconds, bundle_bound);
  std::optional<UpdateFailure> failure;
  if (!streaming || !streaming->head.is_success()) failure = UpdateFailure::of(UpdateFailure::bundle_unreachable);
  std::uint64_t received = 0;
  while (!failure) {
    auto chunk = co_await streaming->body->next_chunk();
    if (auto* bytes = std::get_if<std::vector<std::uint8_t>>(&chunk)) {
      auto data = std::make_shared<std::vector<std::uint8_t>>(std::move(*bytes));
      auto write_job = [part, data] { return storage::write_all(part->file.get(), *data).has_value(); };
      auto wrote = co_await runtime::run_blocking(std::move(write_job));
      if (!wrote) {
        failure = UpdateFailure::of(UpdateFailure::step_lost);
      } else if (!*wrote) {
        failure = UpdateFailure::of(UpdateFailure::storage);
      } else {
        received += data->size();
        submit(input::Progress{received});
      }
    } else if (std::holds_alternative<BodyEnd>(chunk)) {
      break;
    } else if (std::holds_alternative<OverBound>(chunk)) {
      failure = UpdateFailure::of(UpdateFailure::bundle_size);
    } else {
      failure = UpdateFailure::of(UpdateFailure::bundle_unreachable);
    }
  }
  if (failure) {
    auto removed = co_await runtime::run_blocking(remove_part);
    (void)removed;
    submit(input::DownloadFinished{std::move(failure)});
    co_return;
  }
  const UpdateDownload expected = offer.bundle;
  auto check_job = [part, expected]() -> std::optional<UpdateFailure> {
    const auto fail = [&](UpdateFailure::Kind kind) -> std::optional<UpdateFailure> {
      (void)::unlink(part->part_path.c_str());
      return UpdateFailure::of(kind);
    };
    if (::fsync(part->file.get()) != 0) return fail(UpdateFailure::storage);
    const off_t length = ::lseek(part->file.get(), 0, SEEK_END);
    if (length < 0) return fail(UpdateFailure::storage);
    if (static_cast<std::uint64_t>(length) != expected.size) return fail(UpdateFailure::bundle_size);
    const auto digest = sha256_of_file(part->part_path);
    if (!digest) return fail(UpdateFailure::storage);
    if (*digest != expected.sha256) return fail(UpdateFailure::bundle_digest);
    if (::rename(part->part_path.c_str(), part->final_path.c_str()) != 0) return fail(UpdateFailure::storage);
    return std::nullopt;
  };
  auto checked = co_await runtime::run_blocking(std::move(check_job));
  if (!checked) {
    auto removed = co_await runtime::run_blocking(remove_part);
    (void)removed;
    submit(input::DownloadFinished{UpdateFailure::of(UpdateFailure::step_lost)});
    co_return;
  }
  submit(input::DownloadFinished{std::move(*checked)});
}

runtime::Async<void> UpdateRuntime::install(UpdateOffer offer) {
  const UpdateStage stage = stage_;
  const std::filesystem::path program_folder = config_.program_folder;
  using Outcome = Expected<std::filesystem::path, UpdateFailure>;
  auto install_job = [stage, offer, program_folder]() -> Outcome {
    const auto package = stage.package_path(offer.build);
    const auto digest = sha256_of_file(package);
    if (!digest) return tl::unexpected(UpdateFailure::of(UpdateFailure::storage));
    if (*digest != offer.bundle.sha256) return tl::unexpected(UpdateFailure::of(UpdateFailure::bundle_digest));
    auto root = install_root_of(program_folder);
    if (!root) return tl::unexpected(UpdateFailure::of_install(root.error()));
    auto unpacked = unpack_package(package, *root, offer.build);
    if (!unpacked) return tl::unexpected(UpdateFailure::of_install(unpacked.error()));
    return *unpacked;
  };
  auto done = co_await runtime::run_blocking(std::move(install_job));
  if (!done) {
    submit(input::InstallFailed{UpdateFailure::of(UpdateFailure::step_lost)});
    co_return;
  }
  if (!*done) {
    submit(input::InstallFailed{done->error()});
    co_return;
  }
  std::lock_guard lock(mutex_);
  installed_ = **done;
}

}  // namespace tavrin::client_protocol::update
