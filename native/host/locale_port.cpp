#include <unicode/calendar.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "native/host/os_ports.h"

namespace tavrin::native_host {
namespace {

// The region of a POSIX locale name ("de_DE.UTF-8@euro" gives "DE").
std::optional<std::string> region_of(const char* name) {
  if (name == nullptr || name[0] == '\0') return std::nullopt;
  std::string text(name);
  text = text.substr(0, text.find_first_of(".@"));
  const std::size_t underscore = text.find('_');
  if (underscore == std::string::npos) return std::nullopt;
  std::string region = text.substr(underscore + 1);
  if (region.size() != 2 && region.size() != 3) return std::nullopt;
  for (char& c : region) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return std::nullopt;
  }
  return region;
}

class IcuLocale final : public app_core::LocalePort {
 public:
  IcuLocale() : zone_(icu::TimeZone::detectHostTimeZone()) {}

  [[nodiscard]] std::string time_zone_id() const override {
    icu::UnicodeString id;
    zone_->getID(id);
    std::string text;
    id.toUTF8String(text);
    return text.empty() ? "Etc/Unknown" : text;
  }

  [[nodiscard]] std::optional<std::string> home_region() const override {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
      const char* value = std::getenv(name);
      if (value != nullptr && value[0] != '\0') return region_of(value);
    }
    return std::nullopt;
  }

  [[nodiscard]] std::optional<app_core::CalendarDay> day_of_instant(std::int64_t unix_ms) const override {
    UErrorCode status = U_ZERO_ERROR;
    auto calendar = calendar_for(status);
    if (U_FAILURE(status)) return std::nullopt;
    calendar->setTime(static_cast<UDate>(unix_ms), status);
    const std::int32_t year = calendar->get(UCAL_EXTENDED_YEAR, status);
    const std::int32_t month = calendar->get(UCAL_MONTH, status);
    const std::int32_t day = calendar->get(UCAL_DATE, status);
    if (U_FAILURE(status)) return std::nullopt;
    return app_core::CalendarDay{year, static_cast<std::uint8_t>(month + 1), static_cast<std::uint8_t>(day)};
  }

  [[nodiscard]] std::optional<std::int64_t> start_of_day(app_core::CalendarDay day) const override {
    if (day.month < 1 || day.month > 12 || day.day < 1 || day.day > 31) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    auto calendar = calendar_for(status);
    if (U_FAILURE(status)) return std::nullopt;
    calendar->setLenient(false);
    calendar->clear();
    calendar->set(UCAL_EXTENDED_YEAR, day.year);
    calendar->set(UCAL_MONTH, day.month - 1);
    calendar->set(UCAL_DATE, day.day);
    // A day whose midnight the zone skips starts at the first instant that
    // exists: ICU moves a skipped wall time forward.
    calendar->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
    calendar->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
    const UDate start = calendar->getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    return static_cast<std::int64_t>(start);
  }

  [[nodiscard]] std::optional<std::string> date_text(std::int64_t unix_ms, std::string pattern,
                                                     std::string locale) const override {
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat format(icu::UnicodeString::fromUTF8(pattern), icu::Locale(locale.c_str()), status);
    if (U_FAILURE(status)) return std::nullopt;
    format.setTimeZone(*zone_);
    icu::UnicodeString text;
    format.format(static_cast<UDate>(unix_ms), text);
    std::string utf8;
    text.toUTF8String(utf8);
    return utf8;
  }

 private:
  std::unique_ptr<icu::Calendar> calendar_for(UErrorCode& status) const {
    return std::unique_ptr<icu::Calendar>(new icu::GregorianCalendar(*zone_, status));
  }

  std::unique_ptr<icu::TimeZone> zone_;
};

}  // namespace

std::shared_ptr<app_core::LocalePort> make_icu_locale_port() { return std::make_shared<IcuLocale>(); }

}  // namespace tavrin::native_host
