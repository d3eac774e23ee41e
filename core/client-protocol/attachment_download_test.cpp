#include "core/client-protocol/attachment_download.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>

#include "core/client-protocol/identifiers.h"
#include "core/client-protocol/testing/signed_in_fixture.h"
#include "core/client-protocol/testing/temp_dir.h"

namespace tavrin::client_protocol::attachment {
namespace {

constexpr char kBlob[] = "0123abcd-89AB-cdef-0123-456789abcdef";

TEST(AttachmentDownloadUrlsTest, BlobIdsAndAttachmentPaths) {
  struct Case {
    std::string reference;
    AttachmentVariant variant;
    std::optional<std::string> url;
  };
  const std::string o = "https://a.test";
  const Case cases[] = {
      {kBlob, AttachmentVariant::thumbnail, o + "/api/blobs/" + kBlob + "/thumb"},
      {kBlob, AttachmentVariant::animation, o + "/api/blobs/" + kBlob + "/animation"},
      {kBlob, AttachmentVariant::original, o + "/api/blobs/" + kBlob},
      // No "-" at 23: an attachment path of one segment.
      {"0123abcd-89ab-cdef-0123x456789abcdef", AttachmentVariant::original,
       o + "/api/attachments/0123abcd-89ab-cdef-0123x456789abcdef"},
      {"//room 1//file.png/", AttachmentVariant::animation, o + "/api/attachments/room%201/file.png/animation"},
      {"a/b", AttachmentVariant::thumbnail, o + "/api/attachments/a/b/thumbnail"},
      {"a/../b", AttachmentVariant::original, std::nullopt},
      {"/", AttachmentVariant::original, std::nullopt},
      {"", AttachmentVariant::original, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(download_url(o + "/", c.reference, c.variant), c.url) << c.reference;

  EXPECT_EQ(download_bound(kBlob, AttachmentVariant::thumbnail).limit, 8'388'608u);
  EXPECT_EQ(download_bound(kBlob, AttachmentVariant::original).label, "attachment_blob");
  EXPECT_EQ(download_bound("a/b", AttachmentVariant::animation).limit, 104'857'600u);
  EXPECT_EQ(partial_path("/x/photo.jpg", "7-1"), std::filesystem::path("/x/photo.jpg.partial.7-1"));
}

TEST(AttachmentDownloadUrlsTest, PicturesAreClassified) {
  using Reason = PictureGone::Reason;
  struct Case {
    UploadError error;
    std::optional<Reason> gone;  // none: try again later
    std::uint16_t status;
  };
  const Case cases[] = {
      {UploadError::http(404), Reason::http, 404},
      {UploadError::http(502), std::nullopt, 0},
      {UploadError::http(401), std::nullopt, 0},
      {UploadError::http(429), std::nullopt, 0},
      {UploadError::too_large(), Reason::too_large, 0},
      {UploadError::body_over_bound(200), Reason::too_large, 0},
      {UploadError::body_over_bound(410), Reason::http, 410},
      {UploadError::body_over_bound(503), std::nullopt, 0},
      {UploadError::invalid_reference(), Reason::invalid_reference, 0},
      {UploadError::no_token(), std::nullopt, 0},
      {UploadError::invalid_response(), std::nullopt, 0},
  };
  for (const auto& c : cases) {
    const PictureFetch fetch = classify_picture(tl::unexpected(c.error));
    if (!c.gone) {
      EXPECT_TRUE(std::holds_alternative<PictureLater>(fetch)) << c.error.code();
      continue;
    }
    const auto* gone = std::get_if<PictureGone>(&fetch);
    ASSERT_NE(gone, nullptr) << c.error.code();
    EXPECT_EQ(gone->reason, *c.gone) << c.error.code();
    EXPECT_EQ(gone->status, c.status) << c.error.code();
  }
  const PictureFetch bytes = classify_picture(std::vector<std::uint8_t>{1, 2});
  EXPECT_EQ(std::get<PictureBytes>(bytes).bytes, (std::vector<std::uint8_t>{1, 2}));
}

class AttachmentDownloadTest : public testing::SignedInTest {
 protected:
  AttachmentContext context() const {
    AttachmentContext context;
    context.authorization = authorization_;
    const std::string base = origin();
    context.origin = [base] { return base; };
    context.random = std::make_shared<testing::ZeroRandom>();
    context.folder = folder_.path();
    return context;
  }

  // Writes `size` random bytes into the attachment folder and uploads them;
  // gives the reference.
  std::string upload_file(std::size_t size) {
    bytes_.resize(size);
    std::mt19937 generator(11);
    for (auto& b : bytes_) b = static_cast<std::uint8_t>(generator());
    std::ofstream(folder_ / "stored", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes_.data()), static_cast<std::streamsize>(size));
    auto outcome = runtime_.run(upload(context(), UploadItem{"u1", "stored", "f.bin", "", "chat"}, false));
    const auto* uploaded = std::get_if<Uploaded>(&outcome);
    EXPECT_NE(uploaded, nullptr);
    return uploaded != nullptr ? uploaded->reference : std::string();
  }

  std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
  }

  // The names left in the download folder.
  std::vector<std::string> names_in(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  testing::TempDir folder_;
  testing::TempDir downloads_;
  std::vector<std::uint8_t> bytes_;
};

// A 50 MB attachment goes up and comes down again byte-exact; a download whose
// connection is cut in the middle runs once more and replaces the destination
// only when the whole body is on disk.
TEST_F(AttachmentDownloadTest, ALargeFileComesBackByteExactThroughACutConnection) {
  const std::string reference = upload_file(50'000'000);
  ASSERT_FALSE(reference.empty());
  const auto destination = downloads_ / "copy.bin";
  std::ofstream(destination) << "previous";

  (void)control("/_test/uploads/plan?cut=20000000");
  auto done = runtime_.run(download_to_file_retrying(context(), reference, AttachmentVariant::original, destination));
  ASSERT_TRUE(done.has_value()) << done.error().code();
  EXPECT_TRUE(read_file(destination) == bytes_);
  EXPECT_EQ(names_in(downloads_.path()), (std::vector<std::string>{"copy.bin"}));
  EXPECT_EQ(sha256_hex(std::span<const std::uint8_t>(read_file(destination))),
            sha256_hex(std::span<const std::uint8_t>(bytes_)));

  // Cut twice: the destination keeps its content and no partial file stays.
  std::ofstream(destination, std::ios::trunc) << "previous";
  (void)control("/_test/uploads/plan?cut=1000000&count=2");
  auto failed = runtime_.run(download_to_file_retrying(context(), reference, AttachmentVariant::original, destination));
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().code(), "transport");
  const auto kept = read_file(destination);
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "previous");
  EXPECT_EQ(names_in(downloads_.path()), (std::vector<std::string>{"copy.bin"}));
}

TEST_F(AttachmentDownloadTest, RetriesOnlyTransientFailures) {
  const std::string reference = upload_file(1000);
  const auto destination = downloads_ / "d";
  struct Case {
    std::string plan;
    std::string expected;  // "ok" or the failure code
    std::size_t requests;
  };
  const Case cases[] = {
      {"status=503", "ok", 2},
      {"status=503&count=2", "http_503", 2},
      {"status=500", "http_500", 1},
      {"status=404", "http_404", 1},
  };
  for (const auto& c : cases) {
    const auto before = count_in_log("GET /api/attachments/" + reference);
    (void)control("/_test/uploads/plan?" + c.plan);
    auto done = runtime_.run(download_to_file_retrying(context(), reference, AttachmentVariant::original, destination));
    EXPECT_EQ(done ? std::string("ok") : done.error().code(), c.expected) << c.plan;
    EXPECT_EQ(count_in_log("GET /api/attachments/" + reference) - before, c.requests) << c.plan;
  }
  auto missing = runtime_.run(download_to_file(context(), "/", AttachmentVariant::original, destination));
  EXPECT_EQ(missing.error().code(), "invalid_reference");
}

TEST_F(AttachmentDownloadTest, PrefixesAndPicturesInMemory) {
  const std::string reference = upload_file(1 << 20);
  // The server ignores the range: no more than asked for comes back.
  auto prefix = runtime_.run(fetch_bytes(context(), reference, AttachmentVariant::original, 10));
  ASSERT_TRUE(prefix.has_value()) << prefix.error().code();
  EXPECT_EQ(*prefix, std::vector<std::uint8_t>(bytes_.begin(), bytes_.begin() + 10));
  EXPECT_EQ(count_in_log("Range: bytes=0-9"), 1u);
  auto none = runtime_.run(fetch_bytes(context(), reference, AttachmentVariant::original, 0));
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty());
  EXPECT_EQ(count_in_log("Range: bytes=0-0"), 1u);

  auto whole = runtime_.run(fetch_bytes(context(), reference, AttachmentVariant::original, std::nullopt));
  ASSERT_TRUE(whole.has_value());
  EXPECT_TRUE(*whole == bytes_);

  auto picture = runtime_.run(fetch_picture(context(), reference));
  ASSERT_TRUE(std::holds_alternative<PictureBytes>(picture));
  (void)control("/_test/uploads/plan?status=404");
  auto gone = runtime_.run(fetch_picture(context(), reference));
  ASSERT_TRUE(std::holds_alternative<PictureGone>(gone));
  EXPECT_EQ(std::get<PictureGone>(gone).status, 404);
}

TEST_F(AttachmentDownloadTest, AnEndedScopeFailsTheDownloadAndLeavesNoPartialFile) {
  const std::string reference = upload_file(1000);
  auto scope = std::make_shared<testing::SettableScopeEnd>();
  scope->end();
  AttachmentContext ended = context();
  ended.scope_ended = scope;
  const auto destination = downloads_ / "d";
  auto done = runtime_.run(download_to_file(ended, reference, AttachmentVariant::original, destination));
  ASSERT_FALSE(done.has_value());
  EXPECT_EQ(done.error().code(), "no_token");
  EXPECT_TRUE(names_in(downloads_.path()).empty());
}

}  // namespace
}  // namespace tavrin::client_protocol::attachment
