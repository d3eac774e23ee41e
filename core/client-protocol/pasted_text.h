#pragma once

// A pasted text kept as a text file attachment of the chat composer: the one
// pending item handed to the composer's add operation, and the caller's
// progress listener moved onto the composer entry that holds the paste.
//
// `Composer` is the composer's queue, with
//   add(std::vector<PastedTextItem>, std::uint8_t add_kind, Listener, Flag, Context)
// and `entries()`, a range of queued entries in order, each with an `id` text
// and a `listener`. What the composer does with the item (its queue limits,
// the upload of the file) is its own.
// TODO: the composer's queue is not built yet; its add operation and entries
// take this item as their pending-item case 3.
//
// Runs on the composer's side, under whatever the composer's add requires.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavrin::client_protocol {

struct PastedTextItem {
  static constexpr std::uint8_t kItemKind = 3;
  static constexpr std::uint8_t kState = 2;
  static constexpr std::string_view kFileName = "Pasted text.txt";
  static constexpr std::string_view kMediaType = "text/plain";

  std::string paste;
};

// The composer's add kind of a paste.
inline constexpr std::uint8_t kPasteAddKind = 4;

// Adds the paste as one item, then gives the listener to the first queued
// entry whose id is the paste byte for byte (its old listener is released);
// with no such entry the listener is released.
template <class Composer, class Listener, class Flag, class Context>
void add_pasted_text(Composer& composer, std::string_view paste, Listener listener, Flag flag, Context context) {
  composer.add(std::vector<PastedTextItem>{PastedTextItem{std::string(paste)}}, kPasteAddKind, listener, flag,
               std::move(context));
  for (auto& entry : composer.entries()) {
    if (std::string_view(entry.id) == paste) {
      entry.listener = std::move(listener);
      return;
    }
  }
}

}  // namespace tavrin::client_protocol
