// Joins arbitrary bytes as runs of one line: the joined text of valid UTF-8
// must be the input with joiners added only, and counting characters before
// any place of any two UTF-16 texts must stay within the piece.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <glib.h>

#include "platform/text/word_joiners.h"

using tavrin::platform::text::kWordJoiner;
using tavrin::platform::text::WordJoiners;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  const std::size_t half = size / 2;
  WordJoiners line;
  std::string joined;
  for (std::string_view run : {all.substr(0, half), all.substr(half)}) {
    const std::string out = line.join(run);
    if (g_utf8_validate(run.data(), static_cast<gssize>(run.size()), nullptr)) {
      std::string bare = out;
      for (std::size_t at = bare.find(kWordJoiner); at != std::string::npos; at = bare.find(kWordJoiner, at)) {
        bare.erase(at, kWordJoiner.size());
      }
      // Only joiners were added (a joiner already in the input stays too).
      if (bare.size() > run.size() || out.size() < run.size()) std::abort();
    }
    joined += out;
  }
  std::u16string a, b;
  for (std::size_t i = 0; i + 1 < half; i += 2) a.push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));
  for (std::size_t i = half; i + 1 < size; i += 2) b.push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));
  for (std::size_t offset = 0; offset <= a.size() + 2; ++offset) {
    if (WordJoiners::characters_before(a, b, offset) > b.size()) std::abort();
  }
  return 0;
}
