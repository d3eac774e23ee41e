#include "core/client-protocol/outcome_codes.h"

#include <gtest/gtest.h>

#include <fstream>

#include <sys/stat.h>

#include "core/client-protocol/small_helpers.h"
#include "core/client-protocol/source_key.h"
#include "core/client-protocol/testing/temp_dir.h"

namespace tavrin::client_protocol {
namespace {

TEST(OutcomeCodesTest, KeyStoreCodesCarryTheDetailMadeSafe) {
  EXPECT_EQ(KeyStoreError{KeyStoreError::Unavailable{}}.code(), "unavailable");
  EXPECT_EQ(KeyStoreError{KeyStoreError::Invalidated{}}.code(), "invalidated");
  EXPECT_EQ(KeyStoreError{KeyStoreError::Platform{"TPM Error (0x80090016)"}}.code(), "platform:tpm_error__0x80090016_");
  EXPECT_EQ(KeyStoreError{KeyStoreError::Platform{""}}.code(), "platform:");
  EXPECT_EQ(KeyStoreError{KeyStoreError::Platform{"\u00E9t\u00E9"}}.code(), "platform:_t_");
  EXPECT_EQ(KeyStoreError{KeyStoreError::Platform{std::string(70, 'A')}}.code(), "platform:" + std::string(64, 'a'));
}

TEST(OutcomeCodesTest, FileOutcomesNameTheIoClass) {
  EXPECT_EQ(FilesOutcome{FilesOutcome::Written{}}.text(), "written");
  EXPECT_EQ(FilesOutcome{FilesOutcome::Left{}}.text(), "left");
  EXPECT_EQ(FilesOutcome{FilesOutcome::Unopened{io_error_kind(ENOENT)}}.text(), "unopened:io_not_found");
  struct Case {
    int error;
    std::string_view text;
  };
  const Case cases[] = {{EACCES, "io_permission_denied"}, {ENOSPC, "io_storage_full"}, {EXDEV, "io_crosses_devices"},
                        {ENAMETOOLONG, "io_invalid_filename"}, {ELOOP, "io_uncategorized"}, {EINPROGRESS, "io_uncategorized"}};
  for (const auto& c : cases) EXPECT_EQ(io_error_text(io_error_kind(c.error)), c.text) << c.error;
  EXPECT_EQ(io_error_text(IoErrorKind::other), "io_other");
  EXPECT_EQ(io_error_text(IoErrorKind::unexpected_eof), "io_unexpected_eof");
}

TEST(OutcomeCodesTest, SourceKeysWriteTheirNames) {
  EXPECT_EQ(SourceKey{SourceKey::RequestIntro{}}.name(), "request-intro");
  EXPECT_EQ(SourceKey{SourceKey::Caption{"abc"}}.name(), "caption:abc");
  EXPECT_EQ(SourceKey{SourceKey::Unread{"u"}}.name(), "unread:u");
  EXPECT_EQ(SourceKey{SourceKey::Single{"s"}}.name(), "s");
  EXPECT_EQ((SourceKey{SourceKey::Pair{"a", "b"}}.name()), "a:b");
  EXPECT_EQ(SourceKey{SourceKey::Photos{"r1"}}.name(), "r1:photos");
  EXPECT_EQ(SourceKey{SourceKey::Named{"n"}}.name(), "n");
}

TEST(OutcomeCodesTest, JsonObjectsAndFileTimes) {
  EXPECT_EQ(json_object_of_text("[]", "doc").error(), (Failure{"doc", "not an object"}));
  auto empty = json_object_of_text("", "doc");
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(empty.error().code, "doc");
  EXPECT_FALSE(empty.error().message.empty());
  EXPECT_TRUE(json_object_of_text(R"({"a":1})", "doc").has_value());

  testing::TempDir dir;
  EXPECT_EQ(touch_file_blocking(dir / "absent").error(), ENOENT);
  EXPECT_FALSE(std::filesystem::exists(dir / "absent"));
  const auto file = dir / "f";
  std::ofstream(file) << "x";
  const struct timespec old_times[2] = {{1000, 0}, {1000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), old_times, 0), 0);
  ASSERT_TRUE(touch_file_blocking(file).has_value());
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_GT(info.st_mtim.tv_sec, 1000);
  EXPECT_EQ(info.st_atim.tv_sec, 1000);
}

}  // namespace
}  // namespace tavrin::client_protocol
