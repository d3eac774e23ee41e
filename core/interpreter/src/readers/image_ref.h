#pragma once

// Picture names known only at run time: an ordinary reference handed on as
// it is, or "ui_image/<name>", a reference into the definition set's table of
// UI images, looked up in the kernel's shared asset snapshot.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/interpreter/src/expression/api_url.h"

namespace tavrin::interpreter {

struct ImageEntry {
  std::string first;
  std::string second;
  friend bool operator==(const ImageEntry&, const ImageEntry&) = default;
};

// The definition set's image table and assets base, immutable once built.
struct AssetContext {
  std::vector<std::pair<std::string, ImageEntry>> images;
  std::string word_a;
  std::string word_b;
  ApiUrl assets_base;

  // A copy of the table and the words; an absent base becomes the path "/api/ui-assets".
  [[nodiscard]] static std::shared_ptr<const AssetContext> snapshot(
      std::vector<std::pair<std::string, ImageEntry>> images, std::string word_a, std::string word_b,
      std::optional<ApiUrl> assets_base);
};

struct ImageRef {
  struct None {
    friend bool operator==(const None&, const None&) = default;
  };
  struct Plain {
    std::string text;
    friend bool operator==(const Plain&, const Plain&) = default;
  };
  struct Table {
    std::string name;
    std::optional<ImageEntry> entry;
    ApiUrl assets_base;
    friend bool operator==(const Table&, const Table&) = default;
  };
  std::variant<None, Plain, Table> ref;

  [[nodiscard]] static ImageRef resolve(const std::shared_ptr<const AssetContext>& context, std::string_view text);
  friend bool operator==(const ImageRef&, const ImageRef&) = default;
};

}  // namespace tavrin::interpreter
