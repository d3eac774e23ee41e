#include "core/client-protocol/language_report.h"

namespace tavrin::client_protocol::language_report {

namespace {

std::optional<AppLanguage> stored_language(const storage::KeyedValues& device, std::string_view key) {
  const auto value = device.get(key);
  if (!value) return std::nullopt;
  const auto text = value->as_str();
  if (!text) return std::nullopt;
  return language_of_tag(*text);
}

}  // namespace

std::optional<AppLanguage> language_of_tag(std::string_view tag) {
  for (const AppLanguage language :
       {AppLanguage::en, AppLanguage::ko, AppLanguage::ja, AppLanguage::tr, AppLanguage::zh_hant}) {
    if (tag == language_tag(language)) return language;
  }
  return std::nullopt;
}

LanguageReport plan_report(const storage::KeyedValues& device, AppLanguage current, bool follows_device) {
  LanguageReport report;
  report.current = current;
  if (!follows_device) report.choice = current;
  const bool choice_reported = stored_language(device, kReportedChoiceKey).has_value();
  report.device_source = !report.choice && !choice_reported;
  report.reported = stored_language(device, kReportedKey);
  return report;
}

HeaderPairs report_headers(const LanguageReport& report) {
  HeaderPairs out;
  out.emplace_back("X-Tavrin-Language", std::string(language_tag(report.current)));
  out.emplace_back("X-Tavrin-Language-Source", report.device_source ? "device_language" : "app_setting");
  if (report.reported) out.emplace_back("X-Tavrin-Reported-Language", std::string(language_tag(*report.reported)));
  return out;
}

runtime::Async<void> record_report(storage::KeyedValues device, LanguageReport report) {
  {
    auto locked = device.lock();
    json::JsonObject& values = locked.values();
    values.insert(std::string(kReportedKey), json::JsonValue::from_str(language_tag(report.current)));
    values.insert(std::string(kReportedChoiceKey),
                  json::JsonValue::from_str(report.choice ? language_tag(*report.choice) : std::string_view()));
  }
  co_await device.save();
}

runtime::Async<RegistrationOutcome> report_language(storage::KeyedValues device, AppLanguage current,
                                                    bool follows_device, RegisterAccount send) {
  const LanguageReport report = plan_report(device, current, follows_device);
  RegistrationOutcome outcome = co_await send(report);
  if (outcome) co_await record_report(device, report);
  co_return outcome;
}

}  // namespace tavrin::client_protocol::language_report
