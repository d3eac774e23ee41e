#pragma once

// Reporting the app's language with the account registration: which
// language is current, whether it comes from the device or the app's own
// setting, and which language was reported last time. After a successful
// registration answer the device values keep what was reported
// ("language.reported") and the user's choice then ("language.reported_choice",
// the empty text while the app followed the device language), so that the
// next report can name them.
//
// Runs on the core's runtime; the two records change under one hold of the
// device values' lock.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "core/base/expected.h"
#include "core/base/json_value.h"
#include "core/client-protocol/http_request.h"
#include "core/client-protocol/keyed_values.h"
#include "core/runtime/async.h"

namespace tavrin::client_protocol::language_report {

inline constexpr std::string_view kReportedKey = "language.reported";
inline constexpr std::string_view kReportedChoiceKey = "language.reported_choice";

struct LanguageReport {
  AppLanguage current = AppLanguage::en;
  // The user's choice in the app; none while the app follows the device.
  std::optional<AppLanguage> choice;
  // "device_language" as the source; else "app_setting".
  bool device_source = false;
  // The language reported as current last time.
  std::optional<AppLanguage> reported;
  friend bool operator==(const LanguageReport&, const LanguageReport&) = default;
};

// One of the five tags, exactly; none for anything else (the empty text too).
[[nodiscard]] std::optional<AppLanguage> language_of_tag(std::string_view tag);

// What to report now: the source is the device's language only when the app
// follows the device and no earlier choice was reported, so the first report
// after going back to the device language still names the app setting.
[[nodiscard]] LanguageReport plan_report(const storage::KeyedValues& device, AppLanguage current,
                                         bool follows_device);

// "X-Tavrin-Language", "X-Tavrin-Language-Source" and, when a language was
// reported before, "X-Tavrin-Reported-Language".
[[nodiscard]] HeaderPairs report_headers(const LanguageReport& report);

// Records a report the backend answered: both keys in one hold of the lock,
// then one save (a failed write is dropped; memory keeps the new values).
[[nodiscard]] runtime::Async<void> record_report(storage::KeyedValues device, LanguageReport report);

// A failed registration: the failure's number when it has one.
struct RegistrationFailure {
  std::optional<std::int64_t> number;
};
using RegistrationOutcome = Expected<json::JsonValue, RegistrationFailure>;
// Sends the account registration request with the report's headers.
using RegisterAccount = std::function<runtime::Async<RegistrationOutcome>(LanguageReport)>;

// Plans the report, sends the registration and, on an answer, records what
// was reported; a failure stores nothing. Returns the registration's outcome.
[[nodiscard]] runtime::Async<RegistrationOutcome> report_language(storage::KeyedValues device, AppLanguage current,
                                                                  bool follows_device, RegisterAccount send);

}  // namespace tavrin::client_protocol::language_report
