#pragma once

// The public UI seed built into the library: the exact bytes of
// data/public.ndjson (written by scripts/ui-seed/build_public_seed.py from
// data/ui-seed/). It lets the sign-in screens show with no backend.

#include <string_view>

namespace tavrin::interpreter::bundle {

[[nodiscard]] std::string_view public_seed_text() noexcept;

}  // namespace tavrin::interpreter::bundle
