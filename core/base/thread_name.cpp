#include "core/base/thread_name.h"

#include <pthread.h>

#include <array>

namespace tavrin::base {
namespace {

thread_local std::string full_name_of_thread;

constexpr std::size_t kernel_name_limit = 15;

// The longest prefix of at most `limit` bytes that does not split a UTF-8
// sequence.
std::string_view utf8_prefix(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

}  // namespace

void set_current_thread_name(std::string_view full_name) {
  full_name_of_thread.assign(full_name);
  const std::string kernel_name(utf8_prefix(full_name, kernel_name_limit));
  pthread_setname_np(pthread_self(), kernel_name.c_str());
}

std::string current_thread_name() {
  if (!full_name_of_thread.empty()) return full_name_of_thread;
  std::array<char, 64> buffer{};
  if (pthread_getname_np(pthread_self(), buffer.data(), buffer.size()) != 0) return {};
  return std::string(buffer.data());
}

}  // namespace tavrin::base
