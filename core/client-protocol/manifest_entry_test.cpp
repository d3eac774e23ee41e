#include "core/client-protocol/manifest_entry.h"

#include <gtest/gtest.h>

#include <string>

#include "core/base/json_text.h"

namespace tavrin::client_protocol::manifest {
namespace {

const std::string kDigest = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

Expected<ManifestEntry, ManifestEntryFault> read(std::string_view text, std::string_view path = "a") {
  auto parsed = json::parse(text);
  EXPECT_TRUE(parsed.has_value() && parsed->is_object()) << text;
  return ManifestEntry::from_json(*parsed->as_object(), path);
}

std::string file_entry(std::string_view source, std::string_view executable, std::string_view size,
                       std::string_view digest) {
  return R"({"kind":"file","path":"bin/t","source":")" + std::string(source) + R"(","executable":)" +
         std::string(executable) + R"(,"size":)" + std::string(size) + R"(,"sha256":")" + std::string(digest) + R"("})";
}

TEST(ManifestEntryTest, ReadsTheThreeForms) {
  auto directory = read(R"({"kind":"directory","path":"a"})");
  ASSERT_TRUE(directory.has_value());
  EXPECT_EQ(*directory, ManifestEntry{Directory{}});

  auto file = read(file_entry("carried", "true", "18446744073709549568", kDigest), "bin/t");
  ASSERT_TRUE(file.has_value());
  const auto& read_file = std::get<File>(file->value);
  EXPECT_TRUE(read_file.carried);
  EXPECT_TRUE(read_file.executable);
  EXPECT_EQ(read_file.size, 18446744073709549568ull);
  EXPECT_EQ(read_file.sha256[0], 0x00);
  EXPECT_EQ(read_file.sha256[1], 0x11);
  EXPECT_EQ(read_file.sha256[15], 0xFF);
  auto kept = read(file_entry("kept", "false", "0", kDigest), "bin/t");
  ASSERT_TRUE(kept.has_value());
  EXPECT_FALSE(std::get<File>(kept->value).carried);

  auto link = read(R"({"kind":"symlink","path":"lib/x/y","target":"../../bin/t"})", "lib/x/y");
  ASSERT_TRUE(link.has_value());
  EXPECT_EQ(std::get<Link>(link->value).target, "../../bin/t");
}

TEST(ManifestEntryTest, MalformedEntries) {
  std::string upper = kDigest;
  upper[10] = 'A';
  for (const std::string& text :
       {std::string(R"({"kind":"directory","path":"a","x":1})"), std::string(R"({"path":"a","x":1})"),
        std::string(R"({"kind":7,"path":"a"})"), std::string(R"({"kind":"socket","path":"a"})"),
        file_entry("copied", "true", "1", kDigest), file_entry("carried", "1", "1", kDigest),
        file_entry("carried", "true", "1.5", kDigest), file_entry("carried", "true", "-1", kDigest),
        file_entry("carried", "true", "1.0", kDigest), file_entry("carried", "true", "1e3", kDigest),
        file_entry("carried", "true", "10E-1", kDigest),
        file_entry("carried", "true", "18446744073709551616", kDigest), file_entry("carried", "true", "\"1\"", kDigest),
        file_entry("carried", "true", "1", upper), file_entry("carried", "true", "1", kDigest.substr(2)),
        std::string(R"({"kind":"file","path":"a","source":"kept","executable":true,"size":1})"),
        std::string(R"({"kind":"symlink","path":"a/b","target":3})"), std::string(R"({"kind":"symlink","path":"a/b"})"),
        std::string(R"({"kind":"symlink","path":"a/b","target":"x","y":1})")}) {
    auto entry = read(text, "a/b");
    ASSERT_FALSE(entry.has_value()) << text;
    EXPECT_EQ(entry.error(), ManifestEntryFault::malformed) << text;
  }
}

TEST(ManifestEntryTest, LinkTargetsStayInsideTheTree) {
  struct Case {
    std::string target;
    std::size_t depth;
    bool contained;
  };
  const std::vector<Case> cases = {
      {"../../name", 2, true},
      {"../../../name", 2, false},
      {"../..", 2, true},
      {"name", 0, true},
      {"a/b/c", 0, true},
      {"/etc/passwd", 5, false},
      {"a//b", 2, false},
      {"a/", 2, false},
      {"a/../b", 2, false},
      {"a/./b", 2, false},
      {"..", 0, false},
      {"", 2, false},
      {std::string(1025, 'a'), 2, false},
      {"../" + std::string(255, 'n'), 1, true},
      {"../" + std::string(256, 'n'), 1, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(link_target_is_contained(c.target, c.depth), c.contained) << c.target << " at " << c.depth;
  }
  auto escaping = read(R"({"kind":"symlink","path":"a/b/c","target":"../../../x"})", "a/b/c");
  ASSERT_FALSE(escaping.has_value());
  EXPECT_EQ(escaping.error(), ManifestEntryFault::link_escapes);
}

TEST(ManifestEntryTest, FileNames) {
  for (const std::string& name :
       {std::string("..."), std::string(".profile"), std::string(255, 'x'), std::string("caf\xC3\xA9")}) {
    EXPECT_TRUE(is_valid_file_name(name)) << name;
  }
  for (const std::string& name : {std::string(), std::string("."), std::string(".."), std::string("a/b"),
                                 std::string("a\0b", 3), std::string(256, 'x')}) {
    EXPECT_FALSE(is_valid_file_name(name)) << name;
  }
}

}  // namespace
}  // namespace tavrin::client_protocol::manifest
