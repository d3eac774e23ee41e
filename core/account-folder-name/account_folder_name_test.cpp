#include "core/account-folder-name/account_folder_name.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

namespace tavrin::account_folder_name {
namespace {

TEST(FolderName, EncodesAsLowerCaseBase32WithoutPadding) {
  struct Case {
    const char* id;
    const char* name;
  };
  for (const auto& c : {Case{"abc", "mfrgg"}, Case{"user_01", "ovzwk4s7gayq"}, Case{"A-b_9", "iewwexzz"},
                        Case{"a", "me"}, Case{"abcde", "mfrggzdf"}}) {
    EXPECT_EQ(folder_name(c.id), std::optional<std::string>(c.name)) << c.id;
  }
  EXPECT_NE(folder_name("Abc"), folder_name("abc"));
}

TEST(FolderName, RefusesIdsOutsideItsAlphabet) {
  for (const char* id : {"", ".", "a.b", "a/b", "..", "a b", "\xc3\xa9t\xc3\xa9", "a\n", "a+b"}) {
    EXPECT_EQ(folder_name(id), std::nullopt) << id;
  }
}

// Python's base64.b32encode, lower-cased and without padding, is the oracle.
TEST(FolderName, AgreesWithPythonOnRandomIds) {
  std::mt19937 random(7);
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-";
  std::string ids;
  std::vector<std::string> list;
  for (int i = 0; i < 300; ++i) {
    std::string id;
    const int length = 1 + static_cast<int>(random() % 40);
    for (int k = 0; k < length; ++k) id.push_back(alphabet[random() % alphabet.size()]);
    list.push_back(id);
    ids += id + "\n";
  }
  const std::string script =
      "/usr/bin/python3 -c 'import sys,base64\n"
      "for l in sys.stdin.read().split():\n"
      "  print(base64.b32encode(l.encode()).decode().lower().rstrip(\"=\"))'";
  char input_path[] = "/tmp/folder-name-XXXXXX";
  const int fd = mkstemp(input_path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, ids.data(), ids.size()), static_cast<ssize_t>(ids.size()));
  close(fd);
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen((script + " < " + input_path).c_str(), "r"), pclose);
  ASSERT_NE(pipe, nullptr);
  char line[256];
  std::size_t index = 0;
  while (fgets(line, sizeof line, pipe.get()) != nullptr) {
    std::string expected(line);
    while (!expected.empty() && expected.back() == '\n') expected.pop_back();
    ASSERT_LT(index, list.size());
    EXPECT_EQ(folder_name(list[index]), expected) << list[index];
    ++index;
  }
  EXPECT_EQ(index, list.size());
  unlink(input_path);
}

}  // namespace
}  // namespace tavrin::account_folder_name
