#pragma once

// Paged screen-data documents: a source answers a document that lists its
// entries flat under "items" or grouped under "sections" (each section with
// its own "items" and a "key" or a "date_label"), and carries a text
// "cursor" while further pages exist. These are the pure operations the
// screen-data session runs on such documents.

#include <cstdint>

#include "core/base/json_value.h"

namespace tavrin::interpreter::screen_data {

struct ScreenDataDocument {
  // The items of a document: the length of "items" when it is an array,
  // else the summed lengths of the "items" arrays of the "sections"
  // elements, else 0.
  [[nodiscard]] static std::uint64_t item_count(const json::JsonValue& document);

  // The held document with the next page appended: "items" arrays are
  // joined, "sections" arrays are joined with the last held section and the
  // first page section made one when their join field ("key" when both have
  // one, else "date_label") holds equal values, every other member of the
  // page replaces the held one, and a page without "cursor" removes the
  // held cursor. A held document or page that is not an object gives the
  // page itself.
  [[nodiscard]] static json::JsonValue append_page(const json::JsonValue& held, const json::JsonValue& page);

  // Whether a newly loaded document may replace the held one: always when
  // it has no text cursor, otherwise only when it lists at least as many
  // items (a reloaded first page must not drop the pages loaded since).
  [[nodiscard]] static bool page_kept(const json::JsonValue& loaded, const json::JsonValue& held);
};

}  // namespace tavrin::interpreter::screen_data
