#pragma once

// The desktop vocabulary document as the app core sees it at start: the
// document compiled into the interpreter, and its parse into the shared
// vocabulary that the kernel's program context holds.

#include <memory>
#include <string_view>

#include "core/base/expected.h"
#include "core/interpreter/src/vocabulary/vocabulary_document.h"

namespace tavrin::app_core {

using Vocabulary = interpreter::vocabulary::VocabularyDocument;

[[nodiscard]] std::string_view desktop_vocabulary_text();

// A failure has the code "vocabulary" and the vocabulary reader's exact
// fault text as its message ("vocabulary document is not JSON: ...",
// "vocabulary document must be an object", "<path>: <message>").
[[nodiscard]] Expected<std::shared_ptr<const Vocabulary>> parse_vocabulary_document(std::string_view text);

}  // namespace tavrin::app_core
