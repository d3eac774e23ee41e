#include "core/client-protocol/attachment_upload.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "core/base/json_text.h"
#include "core/client-protocol/file_body_source.h"
#include "core/client-protocol/identifiers.h"
#include "core/client-protocol/testing/signed_in_fixture.h"
#include "core/client-protocol/testing/temp_dir.h"
#include "core/runtime/oneshot.h"

namespace tavrin::client_protocol::attachment {
namespace {

using namespace std::chrono_literals;

HttpAnswer answer_of(std::uint16_t status, std::optional<std::string> body) {
  HttpAnswer answer;
  answer.head.status = status;
  if (body) answer.body = std::vector<std::uint8_t>(body->begin(), body->end());
  return answer;
}

TEST(AttachmentAnswersTest, UploadAnswersReadAsTheKindNeeds) {
  struct Case {
    UploadKind kind;
    std::uint16_t status;
    std::optional<std::string> body;
    std::string expected;  // the reference, or "!" and the failure code
  };
  const Case cases[] = {
      {UploadKind::chat_attachment, 200, R"({"status":"ok","ref":"r1"})", "r1"},
      {UploadKind::issue_report, 201, R"({"ref":"r2","status":"ok"})", "r2"},
      {UploadKind::chat_attachment, 200, R"({"status":"ok","ref":""})", "!invalid_response"},
      {UploadKind::chat_attachment, 200, R"({"status":"OK","ref":"r"})", "!invalid_response"},
      {UploadKind::chat_attachment, 200, R"({"blob_ref":"b"})", "!invalid_response"},
      {UploadKind::blob, 200, R"({"blob_ref":"b1"})", "b1"},
      {UploadKind::blob, 200, R"({"status":"ok","ref":"r"})", "!invalid_response"},
      {UploadKind::blob, 200, R"({"blob_ref":7})", "!invalid_response"},
      {UploadKind::blob, 200, "[1]", "!invalid_response"},
      {UploadKind::blob, 200, "not json", "!invalid_response"},
      {UploadKind::chat_attachment, 413, R"({"detail":"too big"})", "!too_large"},
      {UploadKind::chat_attachment, 404, "", "!http_404"},
      {UploadKind::chat_attachment, 503, "", "!http_503"},
      {UploadKind::chat_attachment, 200, std::nullopt, "!body_over_bound"},
      {UploadKind::chat_attachment, 413, std::nullopt, "!body_over_bound"},
  };
  for (const auto& c : cases) {
    auto read = parse_upload_answer(c.kind, answer_of(c.status, c.body));
    const std::string got = read ? *read : "!" + read.error().code();
    EXPECT_EQ(got, c.expected) << c.status << " " << c.body.value_or("<none>");
  }
}

TEST(AttachmentAnswersTest, FailuresSayWhetherTheyMaySucceedLater) {
  struct Case {
    UploadError error;
    std::string code;
    bool transient;
    bool later;
  };
  const Case cases[] = {
      {UploadError::transport(), "transport", true, true},
      {UploadError::http(429), "http_429", true, true},
      {UploadError::http(503), "http_503", true, true},
      {UploadError::http(401), "http_401", false, true},
      {UploadError::no_token(), "no_token", false, true},
      {UploadError::http(404), "http_404", false, false},
      {UploadError::too_large(), "too_large", false, false},
      {UploadError::user_confirmation("user_confirmation_cancelled"), "user_confirmation_cancelled", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.code(), c.code);
    EXPECT_EQ(c.error.is_transient(), c.transient) << c.code;
    EXPECT_EQ(c.error.may_succeed_later(), c.later) << c.code;
  }
  EXPECT_EQ(UploadError::from_request_failure(AuthorizationError(AuthorizationError::SessionEnded{})).code(), "no_token");
  EXPECT_EQ(UploadError::from_request_failure(AuthorizationError(AuthorizationError::Transport{TransportErrorKind::timed_out})).code(),
            "transport");
}

TEST(AttachmentAnswersTest, KindsAndUrls) {
  EXPECT_EQ(upload_kind("blobs"), UploadKind::blob);
  EXPECT_EQ(upload_kind("Blobs"), UploadKind::chat_attachment);
  EXPECT_EQ(upload_kind("blobs "), UploadKind::chat_attachment);
  EXPECT_EQ(upload_kind("issue_reports"), UploadKind::issue_report);
  EXPECT_EQ(upload_url("https://a.test//", UploadKind::chat_attachment, "a b+é.txt", "u/1", true),
            "https://a.test/api/attachments?filename=a%20b%2B%C3%A9.txt&upload_id=u%2F1&pending=0");
  EXPECT_EQ(upload_url("https://a.test", UploadKind::chat_attachment, "f", "u", false),
            "https://a.test/api/attachments?filename=f&upload_id=u");
  EXPECT_EQ(upload_url("https://a.test", UploadKind::issue_report, "f", "u", true),
            "https://a.test/api/issue-reports/attachments?filename=f&upload_id=u");
  EXPECT_EQ(upload_url("https://a.test", UploadKind::blob, "f", "u", true), "https://a.test/api/blobs?filename=f&upload_id=u");
}

TEST(AttachmentFilesTest, BoundedReadsAndBareNames) {
  testing::TempDir dir;
  const auto exact = dir / "exact";
  const auto over = dir / "over";
  // Sparse files: the bound is read from the size before any byte is read.
  for (const auto& [path, size] : {std::pair{exact, kLargestUpload}, std::pair{over, kLargestUpload + 1}}) {
    std::ofstream created(path);
    created.close();
    std::filesystem::resize_file(path, size);
  }
  auto read = read_bounded_blocking(exact, kLargestUpload);
  ASSERT_TRUE(read.has_value()) << read.error();
  EXPECT_EQ(read->size(), kLargestUpload);
  EXPECT_EQ(read_bounded_blocking(over, kLargestUpload).error(), "too_large");
  EXPECT_EQ(read_bounded_blocking(dir / "absent", kLargestUpload).error(), "file_missing");
  EXPECT_EQ(read_bounded_blocking(dir.path(), kLargestUpload).error(), "file_unreadable");

  for (const char* bare : {"a.txt", "a b", "..a"}) EXPECT_TRUE(is_bare_file_name(bare)) << bare;
  for (const char* not_bare : {"", ".", "..", "x/y", "/y", "y/"}) EXPECT_FALSE(is_bare_file_name(not_bare)) << not_bare;
}

TEST(AttachmentFilesTest, AFileSourceReadsPositionallyAndNotesAShrunkFile) {
  testing::TempDir dir;
  const auto path = dir / "f";
  std::ofstream(path, std::ios::binary) << "0123456789";
  auto source = FileBodySource::open_blocking(path, 10);
  ASSERT_TRUE(source.has_value()) << source.error();
  std::vector<std::uint8_t> got(4);
  ASSERT_TRUE((*source)->read_at(6, got));
  EXPECT_EQ(std::string(got.begin(), got.end()), "6789");
  // The size was taken at the open: a file cut short fails the read.
  std::filesystem::resize_file(path, 5);
  EXPECT_FALSE((*source)->read_failed());
  EXPECT_FALSE((*source)->read_at(2, got));
  EXPECT_TRUE((*source)->read_failed());
  EXPECT_EQ(FileBodySource::open_blocking(path, 4).error(), "too_large");
}

class AttachmentUploadTest : public testing::SignedInTest {
 protected:
  AttachmentContext context() const {
    AttachmentContext context;
    context.authorization = authorization_;
    const std::string base = origin();
    context.origin = [base] { return base + "/"; };
    context.random = std::make_shared<testing::ZeroRandom>();
    context.folder = folder_.path();
    return context;
  }

  // Writes `size` random bytes; gives their SHA-256 in hexadecimal.
  std::string write_file(const std::string& name, std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    std::mt19937 generator(7);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(generator());
    std::ofstream(folder_ / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                          static_cast<std::streamsize>(size));
    return sha256_hex(std::span<const std::uint8_t>(bytes));
  }

  json::JsonValue uploads_log() { return control("/_test/uploads/log"); }

  // Starts an upload as its own task.
  runtime::OneshotReceiver<UploadOutcome> start(UploadItem item, bool not_pending) {
    auto [sender, receiver] = runtime::oneshot<UploadOutcome>();
    tasks_.push_back(runtime_.handle().spawn(upload_into(context(), std::move(item), not_pending, std::move(sender))));
    return std::move(receiver);
  }
  static Async<void> upload_into(AttachmentContext context, UploadItem item, bool not_pending,
                                 runtime::OneshotSender<UploadOutcome> out) {
    auto outcome = co_await upload(std::move(context), std::move(item), not_pending);
    (void)std::move(out).send(std::move(outcome));
  }

  testing::TempDir folder_;
  std::vector<runtime::TaskHandle> tasks_;
};

std::string describe(const UploadOutcome& outcome) {
  if (const auto* done = std::get_if<Uploaded>(&outcome)) return "uploaded " + done->reference;
  const auto& failed = std::get<UploadFailed>(outcome);
  return "failed " + failed.code + (failed.retry_later ? " later" : " final");
}

TEST_F(AttachmentUploadTest, FilesArriveByteExactUnderTheirKindsPath) {
  const std::string digest = write_file("stored-1", 300'000);
  (void)control("/_test/login/expire_jwts");  // the bearer is renewed on the way
  auto chat = runtime_.run(upload(context(), UploadItem{"u 1", "stored-1", "a b.txt", "", "chat"}, true));
  EXPECT_EQ(describe(chat).rfind("uploaded att-", 0), 0u) << describe(chat);
  auto blob = runtime_.run(upload(context(), UploadItem{"u2", "stored-1", "b", "image/png", "blobs"}, true));
  EXPECT_EQ(describe(blob).rfind("uploaded blob-", 0), 0u) << describe(blob);
  auto report = runtime_.run(upload(context(), UploadItem{"u3", "stored-1", "c", "", "issue_reports"}, true));
  EXPECT_EQ(describe(report).rfind("uploaded rep-", 0), 0u) << describe(report);

  const json::JsonValue log = uploads_log();
  const auto* entries = log.as_array();
  ASSERT_NE(entries, nullptr);
  ASSERT_EQ(entries->size(), 3u);
  const std::string targets[] = {"/api/attachments?filename=a%20b.txt&upload_id=u%201&pending=0",
                                 "/api/blobs?filename=b&upload_id=u2",
                                 "/api/issue-reports/attachments?filename=c&upload_id=u3"};
  const std::string types[] = {"application/octet-stream", "image/png", "application/octet-stream"};
  for (std::size_t i = 0; i < 3; ++i) {
    const json::JsonValue& entry = (*entries)[i];
    EXPECT_EQ(entry.get("target")->as_str().value_or(""), targets[i]);
    EXPECT_EQ(entry.get("content_type")->as_str().value_or(""), types[i]);
    EXPECT_EQ(entry.get("sha256")->as_str().value_or(""), digest);
  }
  EXPECT_EQ(stat("refreshes"), 1);
}

TEST_F(AttachmentUploadTest, FileFailuresArePermanentAndSendNothing) {
  (void)write_file("present", 10);
  std::filesystem::create_directory(folder_ / "sub");
  (void)write_file("sub/inner", 10);
  struct Case {
    std::string stored;
    bool with_folder;
    std::string expected;
  };
  const Case cases[] = {
      {"sub/inner", true, "failed file_missing final"},
      {"absent", true, "failed file_missing final"},
      {"sub", true, "failed file_unreadable final"},
      {"present", false, "failed file_missing final"},
  };
  for (const auto& c : cases) {
    AttachmentContext ctx = context();
    if (!c.with_folder) ctx.folder.reset();
    auto outcome = runtime_.run(upload(ctx, UploadItem{"u", c.stored, "n", "", ""}, false));
    EXPECT_EQ(describe(outcome), c.expected) << c.stored;
  }
  EXPECT_EQ(uploads_log().as_array()->size(), 0u);
}

TEST_F(AttachmentUploadTest, AnswersDecideRetriesAndTheOutcome) {
  (void)write_file("f", 100);
  struct Case {
    std::string plan;
    std::string expected;
    std::size_t attempts;
  };
  const Case cases[] = {
      {"status=413", "failed too_large final", 1},
      {"status=404", "failed http_404 final", 1},
      // A refused bearer is renewed once and the upload sent again.
      {"status=401&count=2", "failed http_401 later", 2},
      {"status=200&body=%7B%22status%22%3A%22ok%22%2C%22ref%22%3A%22%22%7D", "failed invalid_response final", 1},
  };
  std::size_t seen = 0;
  for (const auto& c : cases) {
    (void)control("/_test/uploads/plan?" + c.plan);
    auto outcome = runtime_.run(upload(context(), UploadItem{"u", "f", "n", "", ""}, false));
    EXPECT_EQ(describe(outcome), c.expected) << c.plan;
    seen += c.attempts;
    EXPECT_EQ(uploads_log().as_array()->size(), seen) << c.plan;
  }
}

TEST_F(AttachmentUploadTest, TransientFailuresAreTriedThreeTimesOnTheJitteredWaits) {
  (void)write_file("f", 100);
  (void)control("/_test/uploads/plan?status=503&count=3");
  auto pending = start(UploadItem{"u", "f", "n", "", ""}, false);
  // Jitter 0.8: 0.4 s after the first attempt, 1.2 s after the second.
  int sent = 0;
  for (const auto wait : {400ms, 1200ms}) {
    ASSERT_TRUE(counter_->wait_for_completed(++sent));
    ASSERT_TRUE(runtime_.clock->wait_for_sleepers(1));
    runtime_.clock->advance(wait - 1ms);
    ASSERT_EQ(runtime_.clock->sleepers(), 1u);
    runtime_.clock->advance(1ms);
  }
  auto received = pending.blocking_recv_for(30s);
  ASSERT_TRUE(received.has_value() && received->has_value());
  EXPECT_EQ(describe(**received), "failed http_503 later");
  EXPECT_EQ(uploads_log().as_array()->size(), 3u);

  // The same after two failures succeeds on the third attempt.
  (void)control("/_test/uploads/plan?status=429&count=2");
  auto second = start(UploadItem{"u", "f", "n", "", ""}, false);
  sent = 3;
  for (const auto wait : {400ms, 1200ms}) {
    ASSERT_TRUE(counter_->wait_for_completed(++sent));
    ASSERT_TRUE(runtime_.clock->wait_for_sleepers(1));
    runtime_.clock->advance(wait);
  }
  auto done = second.blocking_recv_for(30s);
  ASSERT_TRUE(done.has_value() && done->has_value());
  EXPECT_EQ(describe(**done).rfind("uploaded att-", 0), 0u) << describe(**done);
}

// A 50 MB file is sent from the file in frames; a connection reset halfway
// through the body is a transient failure, and the next attempt sends the
// whole file again from its first byte.
TEST_F(AttachmentUploadTest, ALargeFileStreamsAndSurvivesACutConnection) {
  const std::string digest = write_file("big", 50'000'000);
  (void)control("/_test/uploads/plan?cut_upload=25000000");
  auto pending = start(UploadItem{"u", "big", "big.bin", "", "blobs"}, true);
  ASSERT_TRUE(counter_->wait_for_completed(1));
  ASSERT_TRUE(runtime_.clock->wait_for_sleepers(1));
  runtime_.clock->advance(400ms);
  auto received = pending.blocking_recv_for(60s);
  ASSERT_TRUE(received.has_value() && received->has_value());
  EXPECT_EQ(describe(**received).rfind("uploaded blob-", 0), 0u) << describe(**received);
  const json::JsonValue log = uploads_log();
  ASSERT_EQ(log.as_array()->size(), 1u);
  EXPECT_EQ((*log.as_array())[0].get("size")->as_number().value_or(0), 50e6);
  EXPECT_EQ((*log.as_array())[0].get("sha256")->as_str().value_or(""), digest);
}

TEST_F(AttachmentUploadTest, PendingRegistrationAndWithdrawal) {
  runtime_.run(register_pending(context(), "u1", "att-9"));
  EXPECT_TRUE(runtime_.run(discard_pending(context(), "u 1")));
  EXPECT_FALSE(runtime_.run(discard_pending(context(), "")));
  EXPECT_FALSE(runtime_.run(discard_pending(context(), "..")));
  (void)control("/_test/uploads/plan?status=404");
  EXPECT_FALSE(runtime_.run(discard_pending(context(), "u2")));

  const json::JsonValue log = uploads_log();
  ASSERT_EQ(log.as_array()->size(), 3u);
  const json::JsonValue& registered = (*log.as_array())[0];
  EXPECT_EQ(registered.get("target")->as_str().value_or(""), "/api/attachments/pending");
  EXPECT_EQ(registered.get("content_type")->as_str().value_or(""), "application/json");
  EXPECT_EQ(registered.get("body")->as_str().value_or(""), R"({"upload_id":"u1","ref":"att-9"})");
  EXPECT_EQ((*log.as_array())[1].get("target")->as_str().value_or(""), "/api/attachments/pending/u%201");
  EXPECT_EQ((*log.as_array())[1].get("method")->as_str().value_or(""), "DELETE");

  // Three 503 answers: three attempts 0.32 s apart, nothing reported.
  (void)control("/_test/uploads/plan?status=503&count=3");
  auto [sender, receiver] = runtime::oneshot<bool>();
  auto work = [](AttachmentContext ctx, runtime::OneshotSender<bool> out) -> Async<void> {
    co_await register_pending(std::move(ctx), "u3", "att-3");
    (void)std::move(out).send(true);
  };
  tasks_.push_back(runtime_.handle().spawn(work(context(), std::move(sender))));
  // Three sends came back before these: the registration and the two
  // withdrawals that were sent.
  for (int sent = 3; sent < 5; ++sent) {
    ASSERT_TRUE(counter_->wait_for_completed(sent + 1));
    ASSERT_TRUE(runtime_.clock->wait_for_sleepers(1));
    runtime_.clock->advance(320ms);
  }
  ASSERT_TRUE(receiver.blocking_recv_for(30s).has_value());
  EXPECT_EQ(uploads_log().as_array()->size(), 6u);
}

}  // namespace
}  // namespace tavrin::client_protocol::attachment
