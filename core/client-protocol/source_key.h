#pragma once

// The keys that name screen-data sources, and their name texts, which must
// come out exactly like this: the same texts identify the sources elsewhere.
//
// Pure; any thread.

#include <string>
#include <variant>

namespace tavrin::client_protocol {

struct SourceKey {
  struct RequestIntro {};                   // "request-intro"
  struct Caption { std::string id; };       // "caption:<id>"
  struct Unread { std::string id; };        // "unread:<id>"
  struct Single { std::string text; };      // the text
  struct Pair { std::string a, b; };        // "<a>:<b>"
  struct Photos { std::string room_id; };   // "<room id>:photos"
  struct Named { std::string text; };       // the text
  std::variant<RequestIntro, Caption, Unread, Single, Pair, Photos, Named> value;

  // Appends the text form to `out`.
  void write_text(std::string& out) const;
  [[nodiscard]] std::string name() const {
    std::string out;
    write_text(out);
    return out;
  }
};

}  // namespace tavrin::client_protocol
