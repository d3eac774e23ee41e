#pragma once

// The region the user chose, kept by the core in "chosen-country.json" of
// its data folder as {"country": "<two letters>"}.

#include <optional>
#include <string>
#include <string_view>

namespace tavrin::app_core {

// The member "country" of a JSON object text when it is two ASCII letters,
// answered in upper case; none for anything else.
[[nodiscard]] std::optional<std::string> chosen_region_of(std::string_view text);

// The chosen region of `data_folder`'s file; none for no file, a read
// failure or content `chosen_region_of` refuses. Nothing is reported.
[[nodiscard]] std::optional<std::string> read_chosen_region(const std::string& data_folder);

}  // namespace tavrin::app_core
