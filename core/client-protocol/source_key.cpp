#include "core/client-protocol/source_key.h"

namespace tavrin::client_protocol {

void SourceKey::write_text(std::string& out) const {
  struct Writer {
    std::string& out;
    void operator()(const RequestIntro&) const { out += "request-intro"; }
    void operator()(const Caption& key) const { out += "caption:" + key.id; }
    void operator()(const Unread& key) const { out += "unread:" + key.id; }
    void operator()(const Single& key) const { out += key.text; }
    void operator()(const Pair& key) const { out += key.a + ":" + key.b; }
    void operator()(const Photos& key) const { out += key.room_id + ":photos"; }
    void operator()(const Named& key) const { out += key.text; }
  };
  std::visit(Writer{out}, value);
}

}  // namespace tavrin::client_protocol
