#include "desktop/WireBytes/wire_bytes.h"

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "desktop/WireBytes/desktop_fault.h"

namespace tavrin::desktop {

void program_fault(const char* where, const std::string& text) {
  std::fprintf(stderr, "TavrinWindows: program fault in %s: %s\n", where, text.c_str());
  std::fflush(stderr);
  std::abort();
}

namespace wire_bytes {

bool is_utf8(std::span<const std::uint8_t> bytes) {
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    const std::uint8_t b = bytes[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = 0;
    std::uint8_t low = 0x80, high = 0xBF;  // bounds of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
      length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      length = 3;
      if (b == 0xE0) low = 0xA0;   // overlong below U+0800
      if (b == 0xED) high = 0x9F;  // surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
      length = 4;
      if (b == 0xF0) low = 0x90;   // overlong below U+10000
      if (b == 0xF4) high = 0x8F;  // above U+10FFFF
    } else {
      return false;
    }
    if (n - i < length) return false;
    if (bytes[i + 1] < low || bytes[i + 1] > high) return false;
    for (std::size_t k = 2; k < length; ++k) {
      if ((bytes[i + k] & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

std::size_t head_size(std::uint64_t a) {
  if (a < 24) return 1;
  if (a < 256) return 2;
  if (a < 65536) return 3;
  if (a < 4294967296ULL) return 5;
  return 9;
}

std::size_t put_head(std::uint8_t* at, std::uint8_t major, std::uint64_t a) {
  const std::size_t size = head_size(a);
  if (size == 1) {
    at[0] = static_cast<std::uint8_t>(major | a);
    return 1;
  }
  const std::size_t extra = size - 1;
  const std::uint8_t info = size == 2 ? 24 : size == 3 ? 25 : size == 5 ? 26 : 27;
  at[0] = static_cast<std::uint8_t>(major | info);
  for (std::size_t k = 0; k < extra; ++k) {
    at[1 + k] = static_cast<std::uint8_t>(a >> (8 * (extra - 1 - k)));
  }
  return size;
}

void append_head(std::vector<std::uint8_t>& out, std::uint8_t major, std::uint64_t a) {
  std::uint8_t head[9];
  const std::size_t size = put_head(head, major, a);
  out.insert(out.end(), head, head + size);
}

void append_f64(std::vector<std::uint8_t>& out, double value) {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(value + 0.0);
  out.push_back(0xFB);
  for (int k = 7; k >= 0; --k) out.push_back(static_cast<std::uint8_t>(bits >> (8 * k)));
}

bool key_precedes(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return a.size() < b.size();
  return std::memcmp(a.data(), b.data(), a.size()) < 0;
}

}  // namespace wire_bytes
}  // namespace tavrin::desktop
