#pragma once

// Helpers of the QR tests: random payloads from a fixed seed, symbols drawn
// into grey pictures, PGM files for the outside tools, and running a tool.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/qr-symbol/qr_symbol.h"
#include "core/qr-symbol/src/standard/modules.h"

namespace tavrin::qr::testing {

inline std::vector<std::uint8_t> random_bytes(std::mt19937& random, std::size_t length) {
  std::uniform_int_distribution<int> byte(0, 255);
  std::vector<std::uint8_t> out(length);
  for (auto& b : out) b = static_cast<std::uint8_t>(byte(random));
  return out;
}

inline std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

inline QrModuleGrid grid_of(const QrEncodedSymbol& symbol) {
  QrModuleGrid grid;
  grid.version = (symbol.side - 17) / 4;
  grid.modules.resize(std::size_t{symbol.side} * symbol.side);
  for (std::uint32_t y = 0; y < symbol.side; ++y) {
    for (std::uint32_t x = 0; x < symbol.side; ++x) grid.set(x, y, symbol.dark(x, y) ? 1 : 0);
  }
  return grid;
}

// The grid drawn black on white, `scale` pixels a module, with a quiet zone of
// `quiet` modules, placed at (left, top) of a white picture of the given size
// (or of the symbol's size when 0).
inline QrGreyPicture draw(const QrModuleGrid& grid, std::uint32_t scale, std::uint32_t quiet = 4,
                          std::uint32_t width = 0, std::uint32_t height = 0, std::uint32_t left = 0,
                          std::uint32_t top = 0) {
  const std::uint32_t side = grid.side();
  const std::uint32_t size = (side + 2 * quiet) * scale;
  QrGreyPicture picture;
  picture.width = width == 0 ? size : width;
  picture.height = height == 0 ? size : height;
  picture.pixels.assign(std::size_t{picture.width} * picture.height, 255);
  for (std::uint32_t y = 0; y < side; ++y) {
    for (std::uint32_t x = 0; x < side; ++x) {
      if (grid.at(x, y) == 0) continue;
      for (std::uint32_t dy = 0; dy < scale; ++dy) {
        for (std::uint32_t dx = 0; dx < scale; ++dx) {
          const std::uint32_t px = left + (quiet + x) * scale + dx;
          const std::uint32_t py = top + (quiet + y) * scale + dy;
          if (px < picture.width && py < picture.height) picture.pixels[std::size_t{py} * picture.width + px] = 0;
        }
      }
    }
  }
  return picture;
}

inline void write_pgm(const std::string& path, const QrGreyPicture& picture) {
  std::ofstream out(path, std::ios::binary);
  out << "P5\n" << picture.width << " " << picture.height << "\n255\n";
  out.write(reinterpret_cast<const char*>(picture.pixels.data()), static_cast<std::streamsize>(picture.pixels.size()));
}

inline std::optional<QrGreyPicture> read_pgm(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  QrGreyPicture picture;
  int max = 0;
  if (!(in >> magic >> picture.width >> picture.height >> max) || magic != "P5" || max != 255) return std::nullopt;
  in.get();
  picture.pixels.resize(std::size_t{picture.width} * picture.height);
  in.read(reinterpret_cast<char*>(picture.pixels.data()), static_cast<std::streamsize>(picture.pixels.size()));
  if (!in) return std::nullopt;
  return picture;
}

// Runs a shell command line; its standard output, or nothing when it fails.
inline std::optional<std::string> run_tool(const std::string& command) {
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string out;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  if (::pclose(pipe) != 0) return std::nullopt;
  return out;
}

// A scratch file name of this process under the temporary folder.
inline std::string scratch_path(const std::string& name) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/tavrin-qr-" + std::to_string(::getpid()) +
         "-" + name;
}

}  // namespace tavrin::qr::testing
