// Chat photos written by ImageMagick, re-encoded by the codec and read back
// by ImageMagick: size, orientation, flattening, quality, colour profiles,
// the failures and the codec thread.

#include "native/host/chat_photo_encoding.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "core/base/testing/log_capture.h"
#include "native/host/testing/run_command.h"

namespace tavrin::native_host {
namespace {

namespace fs = std::filesystem;
using Limits = app_core::ChatPhotoLimits;

using test_support::run_command;

std::vector<char> file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ChatPhotoEncodingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/chat-photo-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    root_ = name;
  }
  void TearDown() override { fs::remove_all(root_); }

  // A picture made by ImageMagick from its arguments.
  fs::path make(const std::string& file, const std::string& arguments) {
    const fs::path path = root_ / file;
    EXPECT_EQ(std::system(("convert " + arguments + " " + path.string()).c_str()), 0) << arguments;
    return path;
  }
  // A fresh folder for one "encoded" file.
  fs::path folder(const std::string& name) {
    const fs::path path = root_ / name;
    fs::create_directory(path);
    return path;
  }
  // What ImageMagick reads of the encoded file with a format string.
  static std::string read(const fs::path& folder, const std::string& format) {
    return run_command("identify -format '" + format + "' " + (folder / "encoded").string() + " 2>/dev/null");
  }
  // The pixel at (x, y) of the encoded file as "r,g,b" in 0..255.
  static std::string pixel(const fs::path& folder, int x, int y) {
    const std::string at = "p{" + std::to_string(x) + "," + std::to_string(y) + "}";
    return run_command("convert " + (folder / "encoded").string() + " -format '%[fx:int(255*" + at +
                       ".r+0.5)],%[fx:int(255*" + at + ".g+0.5)],%[fx:int(255*" + at + ".b+0.5)]' info:");
  }
  // Whether each channel of "r,g,b" is within 24 of the expected one
  // (JPEG moves colours a little, most at the edges of areas).
  static bool near(const std::string& rgb, int r, int g, int b) {
    int got[3] = {-1, -1, -1};
    if (std::sscanf(rgb.c_str(), "%d,%d,%d", &got[0], &got[1], &got[2]) != 3) return false;
    return std::abs(got[0] - r) <= 24 && std::abs(got[1] - g) <= 24 && std::abs(got[2] - b) <= 24;
  }

  fs::path root_;
};

TEST(PhotoPictureRules, FittingTurningFlatteningAndFailureTexts) {
  struct Fit {
    std::uint32_t w, h, side, want_w, want_h;
  };
  for (const Fit& f : {Fit{4000, 3000, 2048, 2048, 1536}, Fit{5000, 1, 100, 100, 1}, Fit{1, 10000, 2048, 1, 2048},
                       Fit{2048, 100, 2048, 2048, 100}, Fit{2049, 2049, 2048, 2048, 2048},
                       Fit{300, 400, 204, 153, 204}}) {
    EXPECT_EQ(fit_within(f.w, f.h, f.side), std::make_pair(f.want_w, f.want_h)) << f.w << "x" << f.h;
  }
  // The stored tag 1..8 becomes 0..7; anything else stands as stored.
  for (std::uint32_t tag = 0; tag <= 10; ++tag) {
    EXPECT_EQ(orientation_from_tag(tag), tag >= 2 && tag <= 8 ? tag - 1 : 0) << tag;
  }
  // Output pixel (0, 0) and (0, 1) of a 3 × 2 source, per orientation.
  using RC = std::pair<std::uint32_t, std::uint32_t>;
  const std::array<std::pair<RC, RC>, 8> corners = {{{{0, 0}, {0, 1}},
                                                     {{0, 2}, {0, 1}},
                                                     {{1, 2}, {1, 1}},
                                                     {{1, 0}, {1, 1}},
                                                     {{0, 0}, {1, 0}},
                                                     {{1, 0}, {0, 0}},
                                                     {{1, 2}, {0, 2}},
                                                     {{0, 2}, {1, 2}}}};
  for (Orientation o = 0; o < 8; ++o) {
    EXPECT_EQ(oriented_source(o, 3, 2, 0, 0), corners[o].first) << int(o);
    EXPECT_EQ(oriented_source(o, 3, 2, 0, 1), corners[o].second) << int(o);
  }
  EXPECT_EQ(flatten_over_white(0, 0, 0, 0), (Bgr{255, 255, 255}));
  EXPECT_EQ(flatten_over_white(10, 20, 30, 255), (Bgr{10, 20, 30}));
  EXPECT_EQ(flatten_over_white(0, 255, 100, 128), (Bgr{127, 255, 177}));
  using K = PictureFailure::Kind;
  EXPECT_EQ(picture_failure_text({K::not_a_picture, 2, "file"}), "not_a_picture step=file code=0x00000002");
  EXPECT_EQ(picture_failure_text({K::too_many_pixels, 0, "size"}), "too_many_pixels");
  EXPECT_EQ(picture_failure_text({K::failed, -1, "write"}), "failed step=write code=0xffffffff");
}

TEST_F(ChatPhotoEncodingTest, AnOrientedPhotoIsShrunkAndTurnedUpright) {
  // Top half red, bottom half blue with its left half green, drawn by
  // ImageMagick; python's PIL stores it as the camera saw it, with the EXIF
  // tag 6 that turns it a quarter clockwise for display.
  const auto drawn = make("drawn.png",
                          "-size 400x300 xc:red -fill blue -draw 'rectangle 0,150 399,299' -fill lime "
                          "-draw 'rectangle 0,150 199,299'");
  const auto photo = root_ / "turned.jpg";
  ASSERT_EQ(std::system(("/usr/bin/python3 -c \"from PIL import Image; e = Image.Exif(); e[0x0112] = 6; "
                         "Image.open('" + drawn.string() + "').convert('RGB').save('" + photo.string() +
                         "', quality=95, exif=e.tobytes())\"").c_str()),
            0);
  ASSERT_EQ(run_command("identify -format '%[EXIF:Orientation]' " + photo.string()), "6");
  const auto out = folder("out");
  EXPECT_EQ(encode_chat_photo(photo, out, Limits{1'000'000, 204, 90}), 0);
  // Upright 153 × 204, with no orientation tag left to apply again.
  EXPECT_EQ(read(out, "%m %w %h %[orientation]"), "JPEG 153 204 Undefined");
  // The top-left pixel comes from the stored bottom-left (green), the
  // top-right from the stored top-left (red), the bottom-left from the
  // stored bottom-right (blue).
  EXPECT_TRUE(near(pixel(out, 3, 3), 0, 255, 0)) << pixel(out, 3, 3);
  EXPECT_TRUE(near(pixel(out, 149, 3), 255, 0, 0)) << pixel(out, 149, 3);
  EXPECT_TRUE(near(pixel(out, 3, 200), 0, 0, 255)) << pixel(out, 3, 200);
}

TEST_F(ChatPhotoEncodingTest, TransparentAreasTurnWhiteAndQualityIsClamped) {
  const auto photo = make("clear.png", "-size 40x20 xc:none -fill red -draw 'rectangle 20,0 39,19'");
  const auto out = folder("out");
  EXPECT_EQ(encode_chat_photo(photo, out, Limits{800, 40, 90}), 0);
  EXPECT_EQ(read(out, "%w %h"), "40 20");
  EXPECT_TRUE(near(pixel(out, 4, 10), 255, 255, 255)) << pixel(out, 4, 10);
  EXPECT_TRUE(near(pixel(out, 35, 10), 255, 0, 0)) << pixel(out, 35, 10);
  // ImageMagick estimates the quality from the quantization tables.
  const auto gradient = make("gradient.png", "-size 64x64 gradient:navy-orange");
  struct Case {
    std::uint8_t quality;
    const char* estimated;
  };
  for (const Case c : {Case{255, "100"}, Case{100, "100"}, Case{50, "50"}, Case{0, "1"}}) {
    const auto q = folder("q" + std::to_string(c.quality));
    EXPECT_EQ(encode_chat_photo(gradient, q, Limits{1U << 20, 2048, c.quality}), 0);
    EXPECT_EQ(read(q, "%Q"), c.estimated) << int(c.quality);
  }
}

TEST_F(ChatPhotoEncodingTest, OnlyAnRgbColourProfileIsKept) {
  const fs::path rgb_icc = "/usr/share/color/icc/ghostscript/srgb.icc";
  const fs::path gray_icc = "/usr/share/color/icc/ghostscript/sgray.icc";
  ASSERT_TRUE(fs::exists(rgb_icc) && fs::exists(gray_icc)) << "ghostscript's ICC profiles are not installed";
  const auto rgb = make("rgb.jpg", "-size 16x16 xc:orange -profile " + rgb_icc.string());
  const auto gray = make("gray.jpg", "-size 16x16 xc:gray50 -colorspace Gray -profile " + gray_icc.string());
  const auto none = make("none.png", "-size 16x16 xc:orange");
  const auto with_rgb = folder("rgb");
  const auto with_gray = folder("gray");
  const auto with_none = folder("none");
  const Limits limits{1U << 20, 2048, 90};
  EXPECT_EQ(encode_chat_photo(rgb, with_rgb, limits), 0);
  EXPECT_EQ(encode_chat_photo(gray, with_gray, limits), 0);
  EXPECT_EQ(encode_chat_photo(none, with_none, limits), 0);
  // ImageMagick extracts the profile it finds: the very bytes of the source.
  const fs::path extracted = root_ / "extracted.icc";
  ASSERT_EQ(std::system(("convert " + (with_rgb / "encoded").string() + " " + extracted.string()).c_str()), 0);
  EXPECT_EQ(file_bytes(extracted), file_bytes(rgb_icc));
  EXPECT_EQ(read(with_gray, "%[profiles]"), "");
  EXPECT_EQ(read(with_none, "%[profiles]"), "");
  // The profile filter alone: too short, grey and RGB headers.
  std::vector<std::uint8_t> header(20, 0);
  auto rgb_header = header;
  std::copy_n("RGB ", 4, rgb_header.begin() + 16);
  auto gray_header = header;
  std::copy_n("GRAY", 4, gray_header.begin() + 16);
  const auto kept = keep_rgb_profiles({std::vector<std::uint8_t>(rgb_header.begin(), rgb_header.begin() + 19),
                                       gray_header, rgb_header});
  ASSERT_EQ(kept.size(), 1U);
  EXPECT_EQ(kept.front(), rgb_header);
}

TEST_F(ChatPhotoEncodingTest, FailuresAnswerTheirOutcomeAndLogOnce) {
  const auto photo = make("photo.png", "-size 30x20 xc:teal");
  std::ofstream(root_ / "notes.txt") << "not a picture at all\n";
  const auto taken = folder("taken");
  std::ofstream(taken / "encoded") << "already here";
  fs::create_directory_symlink(folder("real"), root_ / "linked");
  // A GIF of three by three pixels on a canvas of 65533 × 64956: its loader
  // would make the whole canvas before telling its size.
  const unsigned char wide_gif[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0xfd, 0xff, 0xbc, 0xfd, 0xf0, 0x00, 0x00, 0x00,
                                    0x80, 0x00, 0x00, 0x00, 0x00, 0x21, 0xf9, 0x04, 0x01, 0x00, 0x00, 0x01, 0x00, 0x2c,
                                    0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x03, 0x00, 0x00, 0x01, 0x13, 0x8c, 0x03, 0x17,
                                    0x05, 0x00, 0x3b};
  std::ofstream(root_ / "wide.gif", std::ios::binary).write(reinterpret_cast<const char*>(wide_gif), sizeof wide_gif);
  // A drawing, which no photo loader reads.
  std::ofstream(root_ / "drawing.svg") << R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"/>)";
  struct Case {
    const char* name;
    fs::path photo;
    fs::path folder;
    std::uint64_t max_pixels;
    std::uint8_t outcome;
    const char* line;  // none when written
  };
  const Case cases[] = {
      {"exactly the allowed pixels", photo, folder("exact"), 600, 0, nullptr},
      {"one pixel too many", photo, folder("over"), 599, 2, "chat_photo_encoding too_many_pixels\n"},
      {"a text file", root_ / "notes.txt", folder("text"), 600, 1,
       "chat_photo_encoding not_a_picture step=decoder code=0x00000000\n"},
      {"a GIF canvas beyond the bound", root_ / "wide.gif", folder("wide"), 1U << 24, 2,
       "chat_photo_encoding too_many_pixels\n"},
      {"a vector drawing", root_ / "drawing.svg", folder("drawing"), 600, 1,
       "chat_photo_encoding not_a_picture step=decoder code=0x00000000\n"},
      {"a missing file", root_ / "missing.png", folder("missing"), 600, 1,
       "chat_photo_encoding not_a_picture step=file code=0x00000002\n"},
      {"a folder that holds encoded", photo, taken, 600, 3,
       "chat_photo_encoding failed step=file code=0x00000011\n"},
      {"a linked folder", photo, root_ / "linked", 600, 3, "chat_photo_encoding failed step=folder code=0x00000000\n"},
      {"no folder", photo, root_ / "nowhere", 600, 3, "chat_photo_encoding failed step=folder code=0x00000000\n"},
  };
  for (const Case& c : cases) {
    test_support::LogCapture capture;
    EXPECT_EQ(encode_chat_photo(c.photo, c.folder, Limits{c.max_pixels, 2048, 80}), c.outcome) << c.name;
    const std::string log = capture.finish();
    if (c.line == nullptr) {
      EXPECT_EQ(log.find("chat_photo_encoding"), std::string::npos) << c.name << ": " << log;
      EXPECT_TRUE(fs::exists(c.folder / "encoded")) << c.name;
    } else {
      EXPECT_NE(log.find(c.line), std::string::npos) << c.name << ": " << log;
      EXPECT_EQ(log.find("chat_photo_encoding"), log.rfind("chat_photo_encoding")) << c.name << ": " << log;
    }
  }
  // Nothing was written through the link, and the file that was there stays.
  EXPECT_FALSE(fs::exists(root_ / "real" / "encoded"));
  EXPECT_EQ(file_bytes(taken / "encoded").size(), std::string("already here").size());
}

TEST_F(ChatPhotoEncodingTest, TheCodecThreadAnswersEveryCallerAndThreeOnceEnded) {
  auto codec = Worker::start("chat-photo-codec");
  ASSERT_TRUE(codec);
  const auto port = make_chat_photo_encoding_port(*codec);
  const auto photo = make("photo.png", "-size 30x20 xc:teal");
  std::array<std::uint8_t, 4> answers{};
  std::vector<std::thread> callers;
  for (std::size_t i = 0; i < answers.size(); ++i) {
    const auto out = folder("out" + std::to_string(i));
    callers.emplace_back([&, i, out] { answers[i] = port->encode(photo, out, Limits{1U << 20, 16, 80}); });
  }
  for (auto& caller : callers) caller.join();
  EXPECT_EQ(answers, (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
  EXPECT_EQ(read(root_ / "out2", "%w %h"), "16 11");
  EXPECT_TRUE((*codec)->end());
  EXPECT_EQ(port->encode(photo, folder("late"), Limits{1U << 20, 16, 80}), 3);
  EXPECT_FALSE(fs::exists(root_ / "late" / "encoded"));
}

}  // namespace
}  // namespace tavrin::native_host
