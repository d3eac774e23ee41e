#include "core/client-protocol/telemetry_upload.h"

#include <gtest/gtest.h>

#include "core/client-protocol/testing/signed_in_fixture.h"

namespace tavrin::client_protocol {
namespace {

TEST(TelemetryUploadTest, StatusesBecomeVerdicts) {
  const std::pair<std::optional<std::uint16_t>, UploadVerdict> cases[] = {
      {std::nullopt, UploadVerdict::kept}, {200, UploadVerdict::accepted}, {204, UploadVerdict::accepted},
      {400, UploadVerdict::dropped},       {401, UploadVerdict::kept},     {429, UploadVerdict::dropped},
      {500, UploadVerdict::kept},          {302, UploadVerdict::kept},     {199, UploadVerdict::kept},
  };
  for (const auto& [status, verdict] : cases) EXPECT_EQ(telemetry_verdict(status), verdict) << status.value_or(0);
}

class TelemetryUploadRoadTest : public testing::SignedInTest {};

// With a login session the batch carries the bearer; without one only the
// identity and region headers, and no language header.
TEST_F(TelemetryUploadRoadTest, TheBearerGoesOnlyWithALoginSession) {
  TelemetryUploadSettings settings;
  settings.authorization = authorization_;
  settings.http = network_;
  settings.client = client_context();
  const std::string base = origin();
  settings.origin = [base] { return base; };
  bool held = true;
  settings.holds_login_session = [&held] { return held; };
  const std::vector<std::uint8_t> batch{'{', '}'};
  // The loopback backend has no telemetry route: 404 drops the batch.
  EXPECT_EQ(runtime_.run(send_telemetry_batch(settings, batch)), UploadVerdict::dropped);
  held = false;
  EXPECT_EQ(runtime_.run(send_telemetry_batch(settings, batch)), UploadVerdict::dropped);
  std::vector<std::string> heads;
  for (const auto& head : request_log()) {
    if (head.rfind("POST /api/telemetry ", 0) == 0) heads.push_back(head);
  }
  ASSERT_EQ(heads.size(), 2u);
  EXPECT_NE(heads[0].find("Authorization: Bearer "), std::string::npos);
  EXPECT_NE(heads[0].find("X-Tavrin-Language: ko"), std::string::npos);
  EXPECT_EQ(heads[1].find("Authorization"), std::string::npos);
  EXPECT_EQ(heads[1].find("X-Tavrin-Language"), std::string::npos);
  EXPECT_NE(heads[1].find("X-Client-Version: 1.2.3"), std::string::npos);
  EXPECT_NE(heads[1].find("X-Tavrin-Chosen-Country: US"), std::string::npos);
}

}  // namespace
}  // namespace tavrin::client_protocol
