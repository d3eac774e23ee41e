#include "core/app-binding/screen_data_fetch.h"

#include <algorithm>
#include <cctype>
#include <span>

#include "core/base/json_text.h"
#include "core/runtime/runtime.h"

namespace tavrin::app_binding {

namespace {

using client_protocol::ApiError;
using client_protocol::HttpAnswer;

constexpr std::string_view kDeviceCopyHeader = "screen-data-device-copy";

std::string trim_lower(std::string_view part) {
  while (!part.empty() && (part.front() == ' ' || part.front() == '\t')) part.remove_prefix(1);
  while (!part.empty() && (part.back() == ' ' || part.back() == '\t')) part.remove_suffix(1);
  std::string out(part);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::optional<std::uint64_t> decimal_digits(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

bool is_rejection_status(std::uint16_t status) {
  return status == 400 || status == 403 || status == 404 || status == 410 || status == 422;
}

std::optional<std::string> header_text(const HttpAnswer& answer, std::string_view lower_name) {
  const std::string* value = answer.head.header(lower_name);
  if (value == nullptr) return std::nullopt;
  return *value;
}

struct AnswerPayload {
  std::uint64_t key = 0;
  ScreenDataAnswer answer;
  std::weak_ptr<Flights> flights;
};

void deliver(const KernelDelivery& delivery, AnswerPayload payload) {
  delivery.post(std::move(payload), [](KernelPort& kernel, AnswerPayload delivered) {
    if (auto flights = delivered.flights.lock()) {
      // The handle is dropped without aborting: the task has finished.
      (void)flights->remove(delivered.key);
    }
    kernel.screen_data_answer(delivered.key,
                              std::make_unique<ScreenDataAnswer>(std::move(delivered.answer)));
  });
}

runtime::Async<void> fetch(std::shared_ptr<client_protocol::ApiTransport> account,
                           std::uint64_t key, client_protocol::ApiPath path,
                           ScreenDataRequest request, KernelDelivery delivery,
                           std::shared_ptr<LogSink> log, std::weak_ptr<Flights> flights) {
  client_protocol::HttpRequest http;
  http.method = client_protocol::HttpMethod::get;
  http.url = path.to_url(account->api_origin(), request.parameters);
  http.headers.set("X-Tavrin-Language", request.language);
  const bool sent_entity_tag = request.entity_tag.has_value();
  if (sent_entity_tag) http.headers.set("If-None-Match", *request.entity_tag);
  const client_protocol::BodyBound bound{client_protocol::kAccountDocumentClass,
                                         client_protocol::kAccountDocumentBound,
                                         client_protocol::BoundKind::bounded_named};

  auto outcome = co_await account->send_with_retry(std::move(http), bound);
  account.reset();

  // Parsing a large document must not hold an asynchronous worker.
  auto convert = [kind = request.kind, sent_entity_tag, outcome = std::move(outcome), log]() mutable {
    return convert_screen_data_answer(kind, sent_entity_tag, std::move(outcome), *log);
  };
  auto converted = co_await runtime::run_blocking(std::move(convert));
  ScreenDataAnswer answer = converted ? std::move(*converted)
                                      : ScreenDataAnswer(ScreenDataFailed{"transport", std::nullopt});
  deliver(delivery, AnswerPayload{key, std::move(answer), std::move(flights)});
}

}  // namespace

DeviceCopy DeviceCopy::parse(const std::optional<std::string>& text) {
  if (!text) return {};
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t semicolon = text->find(';', start);
    parts.push_back(trim_lower(std::string_view(*text).substr(
        start, semicolon == std::string::npos ? std::string::npos : semicolon - start)));
    if (semicolon == std::string::npos) break;
    start = semicolon + 1;
  }
  if (parts.front() != "allow") return {State::refused, std::nullopt};
  DeviceCopy copy{State::allowed, std::nullopt};
  if (parts.size() > 1) {
    constexpr std::string_view kMaxAge = "max-age=";
    const std::string& parameter = parts[1];
    if (parameter.starts_with(kMaxAge)) {
      copy.max_age = decimal_digits(std::string_view(parameter).substr(kMaxAge.size()));
    }
  }
  return copy;
}

Flights::~Flights() {
  std::vector<std::pair<std::uint64_t, runtime::AbortHandle>> left;
  {
    std::lock_guard lock(mutex_);
    left.swap(entries_);
  }
  for (auto& [key, task] : left) task.abort();
}

void Flights::insert(std::uint64_t key, runtime::AbortHandle task) {
  std::lock_guard lock(mutex_);
  entries_.emplace_back(key, std::move(task));
}

std::optional<runtime::AbortHandle> Flights::remove(std::uint64_t key) {
  std::lock_guard lock(mutex_);
  auto at = std::find_if(entries_.begin(), entries_.end(),
                         [key](const auto& entry) { return entry.first == key; });
  if (at == entries_.end()) return std::nullopt;
  std::optional<runtime::AbortHandle> task(std::move(at->second));
  if (at != entries_.end() - 1) *at = std::move(entries_.back());
  entries_.pop_back();
  return task;
}

std::size_t Flights::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

void answer_unsent(const KernelDelivery& delivery, LogSink& log, std::uint64_t key,
                   const std::string& kind, const std::string& code) {
  log.write_line("screen_data unsent kind=" + kind + " code=" + code);
  ScreenDataFailed failed{code, std::nullopt};
  delivery.post(std::move(failed), [key](KernelPort& kernel, ScreenDataFailed answer) {
    kernel.screen_data_answer(key, std::make_unique<ScreenDataAnswer>(std::move(answer)));
  });
}

void NoAccountScreenDataTransport::start(std::uint64_t key, ScreenDataRequest request) {
  answer_unsent(delivery_, *log_, key, request.kind, "transport");
}

AccountScreenDataTransport::AccountScreenDataTransport(
    std::weak_ptr<client_protocol::ApiTransport> account, Tasks tasks, KernelDelivery delivery,
    std::shared_ptr<LogSink> log)
    : account_(std::move(account)),
      tasks_(std::move(tasks)),
      delivery_(std::move(delivery)),
      log_(std::move(log)),
      flights_(std::make_shared<Flights>()) {}

AccountScreenDataTransport::~AccountScreenDataTransport() { owner_.check("AccountScreenDataTransport::~AccountScreenDataTransport"); }

void AccountScreenDataTransport::start(std::uint64_t key, ScreenDataRequest request) {
  owner_.check("AccountScreenDataTransport::start");
  auto account = account_.lock();
  if (!account) {
    answer_unsent(delivery_, *log_, key, request.kind, "transport");
    return;
  }
  auto path = client_protocol::ApiPath::parse_canonical(request.path);
  if (!path) {
    answer_unsent(delivery_, *log_, key, request.kind, "invalid_params");
    return;
  }
  auto task = tasks_.spawn(fetch(std::move(account), key, std::move(*path), std::move(request),
                                 delivery_, log_, flights_));
  flights_->insert(key, std::move(task));
}

void AccountScreenDataTransport::cancel(std::uint64_t key) {
  owner_.check("AccountScreenDataTransport::cancel");
  if (auto task = flights_->remove(key)) task->abort();
}

ScreenDataAnswer convert_screen_data_answer(const std::string& kind, bool sent_entity_tag,
                                            Expected<HttpAnswer, ApiError> outcome, LogSink& log) {
  std::optional<ApiError> failure;
  ScreenDataAnswer answer = ScreenDataFailed{"transport", std::nullopt};
  bool have_answer = false;

  if (!outcome) {
    failure = std::move(outcome).error();
  } else {
    HttpAnswer& http = *outcome;
    const auto device_copy = DeviceCopy::parse(header_text(http, kDeviceCopyHeader));
    if (http.head.status == 304 && sent_entity_tag) {
      answer = ScreenDataNotModified{device_copy};
      have_answer = true;
    } else if (http.is_success()) {
      if (!http.body) {
        failure = ApiError::invalid_response();
      } else {
        auto body = std::make_shared<const std::vector<std::uint8_t>>(std::move(*http.body));
        auto document = json::parse(std::span<const std::uint8_t>(*body));
        if (!document) {
          answer = ScreenDataFailed{"invalid_response", std::nullopt};
        } else {
          answer = ScreenDataFresh{header_text(http, "etag"), device_copy, std::move(*document),
                                   std::move(body)};
        }
        have_answer = true;
      }
    } else {
      std::optional<std::span<const std::uint8_t>> body;
      if (http.body) body = std::span<const std::uint8_t>(*http.body);
      failure = ApiError::from_status(http.head.status, body);
    }
  }

  if (!have_answer && failure) {
    const auto status = failure->status();
    if (status && is_rejection_status(*status)) {
      answer = ScreenDataRejected{failure->code(), *status};
    } else {
      answer = ScreenDataFailed{failure->code(), status};
    }
  }

  std::string line = "screen_data answer kind=" + kind + " result=";
  if (std::holds_alternative<ScreenDataFresh>(answer)) {
    line += "fresh";
  } else if (std::holds_alternative<ScreenDataNotModified>(answer)) {
    line += "not_modified";
  } else if (const auto* rejected = std::get_if<ScreenDataRejected>(&answer)) {
    line += "rejected code=" + rejected->code + " status=" + std::to_string(rejected->status);
  } else {
    const auto& failed = std::get<ScreenDataFailed>(answer);
    line += "failed code=" + failed.code;
    if (failed.status) line += " status=" + std::to_string(*failed.status);
  }
  log.write_line(std::move(line));
  return answer;
}

}  // namespace tavrin::app_binding
