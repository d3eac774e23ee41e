#pragma once

// A fault of a UI definition's reader: the dotted key path of the member at
// fault and the message ("is required", "must be a string", ...).

#include <string>

namespace tavrin::interpreter {

struct DefinitionFault {
  std::string path;
  std::string message;
  friend bool operator==(const DefinitionFault&, const DefinitionFault&) = default;
};

}  // namespace tavrin::interpreter
