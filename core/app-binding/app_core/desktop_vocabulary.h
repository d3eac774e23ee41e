#pragma once

// The desktop vocabulary document: one JSON object compiled into the core,
// naming every action, atom, enumeration, motion kind, source, style key and
// system action that a UI definition may use. Start parses it once and hands
// the parsed vocabulary to the kernel's program context.
// TODO: the full document and its reader come with the interpreter's
// vocabulary module; this build carries the document's frame with the
// onboarding steps and parses only that frame.

#include <memory>
#include <string>
#include <string_view>

#include "core/base/expected.h"
#include "core/base/json_value.h"

namespace tavrin::app_core {

using json::JsonObject;
using json::JsonValue;

[[nodiscard]] std::string_view desktop_vocabulary_text();

struct Vocabulary {
  JsonValue document;
};

// Failures (code "vocabulary"): "vocabulary document is not JSON: {}" and
// "vocabulary document must be an object".
[[nodiscard]] Expected<std::shared_ptr<const Vocabulary>> parse_vocabulary_document(std::string_view text);

}  // namespace tavrin::app_core
