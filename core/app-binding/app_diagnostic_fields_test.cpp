#include "core/app-binding/app_diagnostic_fields.h"

#include <gtest/gtest.h>

#include <string>

namespace tavrin::app_binding::app_diagnostic {
namespace {

using client_protocol::TelemetryValue;

std::vector<std::string> keys_of(const std::vector<client_protocol::TelemetryField>& fields) {
  std::vector<std::string> keys;
  for (const auto& field : fields) keys.push_back(field.key);
  return keys;
}

TEST(AppDiagnosticFields, TwelveFieldsInOrderForEveryKind) {
  const std::vector<std::string> expected = {"kind", "app_build", "os_version", "exception_type", "signal",
                                             "termination_reason", "exception_name", "exception_class",
                                             "process_ended", "hang_duration_s", "callstack_sha256",
                                             "callstack_head"};
  for (const Kind kind : {Kind::crash, Kind::hang, Kind::cpu_exception, Kind::disk_write, Kind::exception}) {
    Diagnostic d;
    d.kind = kind;
    EXPECT_EQ(keys_of(telemetry_fields(d)), expected) << kind_name(kind);
  }
  EXPECT_EQ(kind_of("disk_write"), Kind::disk_write);
  EXPECT_FALSE(kind_of("oom"));
}

TEST(AppDiagnosticFields, CrashHangAndExceptionValues) {
  Diagnostic crash;
  crash.exception_type = -1073741819;
  crash.signal = 11;
  crash.exception_pair = std::pair{"std::bad_alloc", "Out of memory é"};
  crash.app_build = "1.1.2";
  crash.os_version = "6.1";
  const auto fields = telemetry_fields(crash);
  EXPECT_EQ(fields[3].value, TelemetryValue::text("-1073741819"));
  EXPECT_EQ(fields[4].value, TelemetryValue::text("11"));
  EXPECT_EQ(fields[5].value, TelemetryValue::text(""));
  EXPECT_EQ(fields[6].value, TelemetryValue::text("std__bad_alloc"));
  EXPECT_EQ(fields[7].value, TelemetryValue::text("Out_of_memory__"));
  EXPECT_TRUE(fields[8].value.is_null());
  EXPECT_TRUE(fields[9].value.is_null());
  // The empty stack's digest, as `printf '' | sha256sum` gives it.
  EXPECT_EQ(fields[10].value,
            TelemetryValue::text("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));

  Diagnostic hang;
  hang.kind = Kind::hang;
  for (const auto& [seconds, rounded] : std::vector<std::pair<double, double>>{{2.25, 2.3}, {0.04, 0.0}, {7.0, 7.0}}) {
    hang.hang_seconds = seconds;
    EXPECT_EQ(telemetry_fields(hang)[9].value, TelemetryValue::number(rounded)) << seconds;
  }
  // An exception pair on a hang is not a crash's: the names stay empty.
  EXPECT_EQ(telemetry_fields(hang)[6].value, TelemetryValue::text(""));

  Diagnostic thrown;
  thrown.kind = Kind::exception;
  thrown.exception_name = std::string(200, 'a');
  thrown.process_ended = true;
  const auto thrown_fields = telemetry_fields(thrown);
  EXPECT_EQ(thrown_fields[6].value, TelemetryValue::text(std::string(128, 'a')));
  EXPECT_EQ(thrown_fields[8].value, TelemetryValue::boolean(true));
}

TEST(AppDiagnosticFields, StackHeadCountsCharactersAndReplacesBadBytes) {
  EXPECT_EQ(stack_head("a\xff" "b"), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(stack_head("\xe2\x82"), "\xEF\xBF\xBD");  // one truncated sequence, one replacement
  std::string wide;
  for (int i = 0; i < 2100; ++i) wide += "\xc3\xa9";
  const std::string head = stack_head(wide);
  EXPECT_EQ(head.size(), 2048u * 2);
}

}  // namespace
}  // namespace tavrin::app_binding::app_diagnostic
