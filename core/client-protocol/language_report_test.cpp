#include "core/client-protocol/language_report.h"

#include <gtest/gtest.h>

#include "core/client-protocol/testing/temp_dir.h"
#include "core/runtime/testing/runtime_fixture.h"

namespace tavrin::client_protocol::language_report {
namespace {

using runtime::testing::TestRuntime;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

// Sends nothing: answers as told and keeps the headers each report carried.
struct Registrar {
  bool fail = false;
  std::vector<HeaderPairs> sent;
  RegisterAccount port() {
    return [this](LanguageReport report) -> runtime::Async<RegistrationOutcome> {
      sent.push_back(report_headers(report));
      if (fail) co_return tl::unexpected(RegistrationFailure{503});
      co_return json::JsonValue::from_object(json::JsonObject{});
    };
  }
};

std::string header(const HeaderPairs& headers, std::string_view name) {
  for (const auto& [key, value] : headers) {
    if (key == name) return value;
  }
  return "<absent>";
}

TEST(LanguageReport, SourceAndEarlierLanguageFollowTheRecords) {
  const struct {
    const char* file;  // device.json before the report; empty: none
    AppLanguage current;
    bool follows_device;
    const char* source;
    const char* reported;
    const char* after;  // device.json after the answer
  } cases[] = {
      // First run: no records.
      {"", AppLanguage::en, true, "device_language", "<absent>",
       R"({"language.reported":"en","language.reported_choice":""})"},
      {"", AppLanguage::ja, false, "app_setting", "<absent>",
       R"({"language.reported":"ja","language.reported_choice":"ja"})"},
      // Back to the device language after a choice: one more "app_setting".
      {R"({"language.reported":"ko","language.reported_choice":"ko"})", AppLanguage::tr, true, "app_setting", "ko",
       R"({"language.reported":"tr","language.reported_choice":""})"},
      {R"({"language.reported":"tr","language.reported_choice":""})", AppLanguage::tr, true, "device_language", "tr",
       R"({"language.reported":"tr","language.reported_choice":""})"},
      // Unknown or odd records count as none; other keys keep their place.
      {R"({"x":1,"language.reported":"fr","language.reported_choice":7})", AppLanguage::zh_hant, false,
       "app_setting", "<absent>", R"({"x":1,"language.reported":"zh-Hant","language.reported_choice":"zh-Hant"})"},
  };
  for (const auto& each : cases) {
    TestRuntime rt;
    TempDir dir;
    const auto path = dir / "device.json";
    if (*each.file != '\0') write_text(path, each.file);
    auto device = rt.run(storage::KeyedValues::open(path));
    Registrar registrar;
    const auto outcome = rt.run(report_language(device, each.current, each.follows_device, registrar.port()));
    EXPECT_TRUE(outcome.has_value());
    ASSERT_EQ(registrar.sent.size(), 1u);
    EXPECT_EQ(header(registrar.sent[0], "X-Tavrin-Language"), language_tag(each.current)) << each.file;
    EXPECT_EQ(header(registrar.sent[0], "X-Tavrin-Language-Source"), each.source) << each.file;
    EXPECT_EQ(header(registrar.sent[0], "X-Tavrin-Reported-Language"), each.reported) << each.file;
    EXPECT_EQ(read_text(path), each.after) << each.file;
  }
}

TEST(LanguageReport, AFailedRegistrationStoresNothing) {
  TestRuntime rt;
  TempDir dir;
  const auto path = dir / "device.json";
  const std::string before = R"({"language.reported":"ko","language.reported_choice":"ko"})";
  write_text(path, before);
  auto device = rt.run(storage::KeyedValues::open(path));
  Registrar registrar;
  registrar.fail = true;
  const auto failed = rt.run(report_language(device, AppLanguage::en, true, registrar.port()));
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().number, 503);
  EXPECT_EQ(read_text(path), before);
  // The next report names the same earlier language and source again.
  registrar.fail = false;
  (void)rt.run(report_language(device, AppLanguage::en, true, registrar.port()));
  ASSERT_EQ(registrar.sent.size(), 2u);
  EXPECT_EQ(registrar.sent[0], registrar.sent[1]);
  EXPECT_EQ(header(registrar.sent[1], "X-Tavrin-Reported-Language"), "ko");
}

}  // namespace
}  // namespace tavrin::client_protocol::language_report
