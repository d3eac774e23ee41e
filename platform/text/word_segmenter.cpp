#include "platform/text/word_segmenter.h"

#include <glib.h>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <climits>

namespace tavrin::platform::text {

std::string user_language() {
  const gchar* const* names = g_get_language_names();
  std::string first = names && names[0] ? names[0] : "C";
  // "de_DE.UTF-8@euro" → "de_DE"
  if (const auto cut = first.find_first_of(".@"); cut != std::string::npos) first.resize(cut);
  if (first.empty() || first == "C" || first == "POSIX") return "en";
  return first;
}

struct SelectableWordsSegmenter::Rules {
  std::unique_ptr<icu::BreakIterator> words;
};

SelectableWordsSegmenter::SelectableWordsSegmenter(const std::string& language) : rules_(std::make_unique<Rules>()) {
  UErrorCode status = U_ZERO_ERROR;
  rules_->words.reset(icu::BreakIterator::createWordInstance(icu::Locale(language.c_str()), status));
  if (U_FAILURE(status)) {
    status = U_ZERO_ERROR;
    rules_->words.reset(icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) rules_->words.reset();
  }
}

SelectableWordsSegmenter::~SelectableWordsSegmenter() = default;

namespace {

// A word segment: any rule status other than "none" (spaces, punctuation).
bool is_word(int status) { return status < UBRK_WORD_NONE || status >= UBRK_WORD_NONE_LIMIT; }

}  // namespace

std::optional<WordToken> SelectableWordsSegmenter::token_at(std::u16string_view text, std::size_t index) const {
  if (!rules_->words || index >= text.size() || text.size() > std::size_t(INT_MAX)) return std::nullopt;
  icu::BreakIterator& bi = *rules_->words;
  const icu::UnicodeString s(false, text.data(), int32_t(text.size()));  // read-only alias
  bi.setText(s);
  // The boundary at or before the unit, then the one after it.
  // (Each call leaves the iterator at the boundary it answers.)
  int32_t start = bi.isBoundary(int32_t(index)) ? int32_t(index) : bi.preceding(int32_t(index));
  if (start == icu::BreakIterator::DONE) start = bi.first();
  const int32_t end = bi.next();
  if (end == icu::BreakIterator::DONE || !is_word(bi.getRuleStatus())) return std::nullopt;
  return WordToken{std::size_t(start), std::size_t(end - start)};
}

std::vector<WordToken> SelectableWordsSegmenter::tokens(std::u16string_view text) const {
  std::vector<WordToken> out;
  if (!rules_->words || text.size() > std::size_t(INT_MAX)) return out;
  icu::BreakIterator& bi = *rules_->words;
  const icu::UnicodeString s(false, text.data(), int32_t(text.size()));
  bi.setText(s);
  int32_t start = bi.first();
  for (int32_t end = bi.next(); end != icu::BreakIterator::DONE; start = end, end = bi.next()) {
    if (is_word(bi.getRuleStatus())) out.push_back({std::size_t(start), std::size_t(end - start)});
  }
  return out;
}

}  // namespace tavrin::platform::text
