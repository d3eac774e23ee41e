#include "core/base/log_words.h"

#include <cstddef>

namespace tavrin::log_words {
namespace {

std::size_t utf8_characters(std::string_view text) {
  std::size_t count = 0;
  for (char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}

}  // namespace

std::string safe_word(std::string_view text) {
  bool safe = !text.empty() && text.size() <= 32 && text.front() >= 'a' && text.front() <= 'z';
  for (char c : text) {
    if (!((c >= 'a' && c <= 'z') || c == '_')) safe = false;
  }
  if (safe) return std::string(text);
  return "unknown len=" + std::to_string(utf8_characters(text));
}

}  // namespace tavrin::log_words
