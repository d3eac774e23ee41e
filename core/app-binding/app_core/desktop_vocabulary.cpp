#include "core/app-binding/app_core/desktop_vocabulary.h"

#include "core/interpreter/src/vocabulary/desktop_vocabulary.h"

namespace tavrin::app_core {

std::string_view desktop_vocabulary_text() { return interpreter::vocabulary::desktop_vocabulary_text(); }

Expected<std::shared_ptr<const Vocabulary>> parse_vocabulary_document(std::string_view text) {
  auto parsed = interpreter::vocabulary::parse_document(text);
  if (!parsed) return fail("vocabulary", std::move(parsed).error());
  return *std::move(parsed);
}

}  // namespace tavrin::app_core
