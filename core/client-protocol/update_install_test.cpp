#include "core/client-protocol/update_install.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/client-protocol/testing/openssl_signer.h"
#include "core/client-protocol/testing/temp_dir.h"

namespace tavrin::client_protocol::update {
namespace {

using testing::names_in;
using testing::read_text;
using testing::run_program;
using testing::TempDir;
using testing::write_text;

// A zip archive of hand-made entries written by Python's zipfile module:
// each entry is "name", "content" and a Unix mode (0120777 for a link).
void python_zip(const std::filesystem::path& out, const std::vector<std::tuple<std::string, std::string, int>>& entries) {
  std::string script = "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], 'w')\n";
  for (const auto& [name, content, mode] : entries) {
    script += "i = zipfile.ZipInfo(" + std::string("'") + name + "')\ni.create_system = 3\ni.external_attr = " +
              std::to_string(mode) + " << 16\nz.writestr(i, '" + content + "')\n";
  }
  script += "z.close()\n";
  ASSERT_TRUE(run_program({"/usr/bin/python3", "-c", script, out.string()}));
}

TEST(UpdateInstall, UnpacksIntoASiblingAndSwitchesCurrentAtTheEnd) {
  TempDir dir;
  const auto root = dir.path() / "install";
  write_text(root / "tavrin-119" / "build", "119\n");
  ASSERT_EQ(::symlink("tavrin-119", (root / "current").c_str()), 0);
  EXPECT_EQ(*install_root_of(root / "current"), std::filesystem::canonical(root));
  EXPECT_FALSE(install_root_of(dir.path()).has_value());

  // The package as the zip tool writes it, links kept as links.
  const auto source = dir.path() / "src";
  write_text(source / "Tavrin" / "build", "120\n");
  write_text(source / "Tavrin" / "lib" / "libtavrin_native.so", "elf");
  write_text(source / "Tavrin" / "TavrinWindows", "program");
  ASSERT_EQ(::chmod((source / "Tavrin" / "TavrinWindows").c_str(), 0755), 0);
  ASSERT_EQ(::symlink("lib/libtavrin_native.so", (source / "Tavrin" / "native").c_str()), 0);
  const auto package = dir.path() / "tavrin-120.zip";
  ASSERT_TRUE(run_program({"env", "-C", source.string(), "zip", "-q", "-r", "-y", package.string(), "Tavrin"}));

  auto unpacked = unpack_package(package, root, "120");
  ASSERT_TRUE(unpacked.has_value()) << unpacked.error();
  EXPECT_EQ(*unpacked, root / "tavrin-120");
  EXPECT_EQ(read_text(root / "tavrin-120" / "native"), "elf");
  struct stat info {};
  ASSERT_EQ(::stat((root / "tavrin-120" / "TavrinWindows").c_str(), &info), 0);
  EXPECT_NE(info.st_mode & 0100, 0u);
  EXPECT_EQ(names_in(root), (std::vector<std::string>{"current", "tavrin-119", "tavrin-120"}));
  EXPECT_EQ(read_text(root / "current" / "build"), "119\n");  // the running build stays until exit

  ASSERT_TRUE(switch_current(root, *unpacked).has_value());
  EXPECT_EQ(std::filesystem::read_symlink(root / "current"), "tavrin-120");
  EXPECT_EQ(names_in(root), (std::vector<std::string>{"current", "tavrin-119", "tavrin-120"}));
  EXPECT_FALSE(switch_current(root, dir.path() / "elsewhere").has_value());
}

TEST(UpdateInstall, HostileOrWrongPackagesAreRefused) {
  TempDir dir;
  const auto root = dir.path() / "install";
  std::filesystem::create_directories(root);
  write_text(dir.path() / "secret", "s");
  struct Case {
    std::string label;
    std::vector<std::tuple<std::string, std::string, int>> entries;
    std::string failure;
  };
  const int file = 0100644;
  const int link = 0120777;
  const Case cases[] = {
      {"absolute", {{"Tavrin/build", "7", file}, {"/tmp/evil", "x", file}}, "install_unpack"},
      {"dot-dot", {{"Tavrin/build", "7", file}, {"Tavrin/../../evil", "x", file}}, "install_unpack"},
      {"link out", {{"Tavrin/build", "7", file}, {"Tavrin/up", "../..", link}}, "install_unpack"},
      {"absolute link", {{"Tavrin/build", "7", file}, {"Tavrin/up", "/etc", link}}, "install_unpack"},
      // A link inside is fine, but nothing is written through it.
      {"through a link", {{"Tavrin/build", "7", file}, {"Tavrin/here", ".", link}, {"Tavrin/here/x", "x", file}},
       "install_unpack"},
      {"two folders", {{"Tavrin/build", "7", file}, {"Other/build", "7", file}}, "install_unpack"},
      {"wrong build", {{"Tavrin/build", "8\\n", file}}, "install_identity"},
      {"no build", {{"Tavrin/readme", "7", file}}, "install_identity"},
  };
  for (const auto& c : cases) {
    const auto package = dir.path() / (c.label + ".zip");
    python_zip(package, c.entries);
    const auto unpacked = unpack_package(package, root, "7");
    ASSERT_FALSE(unpacked.has_value()) << c.label;
    EXPECT_EQ(unpacked.error(), c.failure) << c.label;
    EXPECT_TRUE(names_in(root).empty()) << c.label;  // nothing is left behind
  }
  write_text(dir.path() / "broken.zip", "PK not really");
  EXPECT_EQ(unpack_package(dir.path() / "broken.zip", root, "7").error(), "install_unpack");
  EXPECT_EQ(read_text(dir.path() / "secret"), "s");
  EXPECT_FALSE(std::filesystem::exists("/tmp/evil"));
}

}  // namespace
}  // namespace tavrin::client_protocol::update
