#include "core/interpreter/src/bundle/blocked_words/blocked_words.h"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>

namespace tavrin::interpreter::blocked_words {

namespace {

using json::JsonValue;

constexpr std::int32_t kConsonantKind = 0x110000;
constexpr std::int32_t kVowelKind = 0x110001;
constexpr char32_t kSilentInitial = 0x3147;

constexpr std::array<char32_t, 19> kInitials = {0x3131, 0x3132, 0x3134, 0x3137, 0x3138, 0x3139, 0x3141,
                                                0x3142, 0x3143, 0x3145, 0x3146, 0x3147, 0x3148, 0x3149,
                                                0x314A, 0x314B, 0x314C, 0x314D, 0x314E};
// Index 0 is "no final".
constexpr std::array<char32_t, 28> kFinals = {0,      0x3131, 0x3132, 0x3133, 0x3134, 0x3135, 0x3136,
                                              0x3137, 0x3139, 0x313A, 0x313B, 0x313C, 0x313D, 0x313E,
                                              0x313F, 0x3140, 0x3141, 0x3142, 0x3144, 0x3145, 0x3146,
                                              0x3147, 0x3148, 0x314A, 0x314B, 0x314C, 0x314D, 0x314E};

bool is_syllable(char32_t c) { return c >= 0xAC00 && c <= 0xD7A3; }
bool is_consonant(char32_t c) { return c >= 0x3131 && c <= 0x314E; }
bool is_vowel(char32_t c) { return c >= 0x314F && c <= 0x3163; }

SyllableItem decompose(char32_t syllable) {
  const std::uint32_t s = syllable - 0xAC00;
  const std::uint32_t final_index = s % 28;
  return SyllableItem{static_cast<std::int32_t>(kInitials[s / 588]), static_cast<std::int32_t>(0x314F + (s / 28) % 21),
                      final_index == 0 ? -1 : static_cast<std::int32_t>(kFinals[final_index])};
}

std::u32string from_unicode(const icu::UnicodeString& text) {
  std::u32string out;
  out.reserve(static_cast<std::size_t>(text.length()));
  for (int32_t i = 0; i < text.length();) {
    const UChar32 c = text.char32At(i);
    out.push_back(static_cast<char32_t>(c));
    i += U16_LENGTH(c);
  }
  return out;
}

std::u32string nfkc(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* normalizer = icu::Normalizer2::getNFKCInstance(status);
  const icu::UnicodeString source = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  if (U_FAILURE(status)) return from_unicode(source);
  icu::UnicodeString normalized = normalizer->normalize(source, status);
  return from_unicode(U_FAILURE(status) ? source : normalized);
}

std::u32string lower(const std::u32string& text) {
  icu::UnicodeString unicode;
  for (char32_t c : text) unicode.append(static_cast<UChar32>(c));
  unicode.toLower(icu::Locale::getRoot());
  return from_unicode(unicode);
}

bool is_letter(char32_t c) { return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_L_MASK) != 0; }
bool is_number(char32_t c) { return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_N_MASK) != 0; }
bool is_space(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE) != 0; }

// One-character keys mapping to non-empty texts.
std::optional<std::unordered_map<char32_t, std::u32string>> read_table(const JsonValue* value) {
  const json::JsonObject* object = value ? value->as_object() : nullptr;
  if (!object) return std::nullopt;
  std::unordered_map<char32_t, std::u32string> table;
  for (const auto& [key, member] : *object) {
    const std::u32string key32 = to_utf32(key);
    const auto text = member.as_str();
    if (key32.size() != 1 || !text || text->empty()) return std::nullopt;
    table[key32.front()] = to_utf32(*text);
  }
  return table;
}

// Runs each run of the pattern from `from`; the end position, or none.
std::optional<std::size_t> run_letters(const LettersPattern& pattern, std::u32string_view text, std::size_t from) {
  std::size_t at = from;
  for (const auto& run : pattern.runs) {
    std::uint64_t count = 0;
    while (at < text.size() && text[at] == run.character) {
      ++count;
      ++at;
    }
    if (count < run.minimum) return std::nullopt;
  }
  return at;
}

bool letters_match(const LettersPattern& pattern, const PreparedInput& input, bool anywhere) {
  for (const WordList* list : {&input.confusables, &input.leet}) {
    if (anywhere) {
      for (const auto& text : list->joined) {
        for (std::size_t start = 0; start < text.size(); ++start) {
          if (run_letters(pattern, text, start)) return true;
        }
      }
    } else {
      for (const auto& token : list->tokens) {
        if (auto end = run_letters(pattern, token, 0); end && *end == token.size()) return true;
      }
    }
  }
  return false;
}

bool hangul_match(const HangulPattern& pattern, const PreparedInput& input, bool anywhere) {
  for (const auto& form : input.korean) {
    if (!anywhere) {
      if (form == pattern.items) return true;
      continue;
    }
    if (std::search(form.begin(), form.end(), pattern.items.begin(), pattern.items.end()) != form.end()) return true;
  }
  return false;
}

SyllableItems hangul_items(std::u32string_view text) {
  SyllableItems items;
  for (char32_t c : text) {
    if (is_syllable(c)) items.push_back(decompose(c));
  }
  return compile_pattern(std::move(items));
}

char32_t compound_vowel(char32_t a, char32_t b) {
  static constexpr std::array<std::array<char32_t, 3>, 7> kPairs = {{{0x3157, 0x314F, 0x3158},
                                                                     {0x3157, 0x3150, 0x3159},
                                                                     {0x3157, 0x3163, 0x315A},
                                                                     {0x315C, 0x3153, 0x315D},
                                                                     {0x315C, 0x3154, 0x315E},
                                                                     {0x315C, 0x3163, 0x315F},
                                                                     {0x3161, 0x3163, 0x3162}}};
  for (const auto& pair : kPairs) {
    if (pair[0] == a && pair[1] == b) return pair[2];
  }
  return 0;
}

// Compound finals and their two parts.
constexpr std::array<std::array<char32_t, 3>, 11> kCompoundFinals = {{{0x3131, 0x3145, 0x3133},
                                                                      {0x3134, 0x3148, 0x3135},
                                                                      {0x3134, 0x314E, 0x3136},
                                                                      {0x3139, 0x3131, 0x313A},
                                                                      {0x3139, 0x3141, 0x313B},
                                                                      {0x3139, 0x3142, 0x313C},
                                                                      {0x3139, 0x3145, 0x313D},
                                                                      {0x3139, 0x314C, 0x313E},
                                                                      {0x3139, 0x314D, 0x313F},
                                                                      {0x3139, 0x314E, 0x3140},
                                                                      {0x3142, 0x3145, 0x3144}}};

bool can_end_syllable(char32_t consonant) {
  return consonant != 0x3138 && consonant != 0x3143 && consonant != 0x3149;  // ㄸ ㅃ ㅉ
}

}  // namespace

std::u32string to_utf32(std::string_view text) {
  return from_unicode(icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size()))));
}

std::u32string normalize(std::u32string_view text, const std::unordered_map<char32_t, std::u32string>& table) {
  std::u32string out;
  out.reserve(text.size());
  for (char32_t c : text) {
    if (auto found = table.find(c); found != table.end()) {
      out += found->second;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::vector<std::u32string> tokenize(std::u32string_view text, bool split) {
  std::vector<std::u32string> tokens;
  std::u32string current;
  bool current_letter = false;
  for (char32_t c : text) {
    const bool letter = is_letter(c);
    if (!letter && !is_number(c)) {
      if (!current.empty()) tokens.push_back(std::move(current));
      current.clear();
      continue;
    }
    if (split && !current.empty() && letter != current_letter) {
      tokens.push_back(std::move(current));
      current.clear();
    }
    current.push_back(c);
    current_letter = letter;
  }
  if (!current.empty()) tokens.push_back(std::move(current));
  return tokens;
}

WordList word_list(const BlockedWordTables& tables, std::u32string_view text, std::uint8_t mode) {
  WordList list;
  for (auto& token : tokenize(text, mode == 1)) {
    if (!tables.allow.contains(token)) list.tokens.push_back(std::move(token));
  }
  if (mode == 2) {
    list.joined = list.tokens;
  } else {
    std::u32string joined;
    for (const auto& token : list.tokens) joined += token;
    list.joined.push_back(std::move(joined));
  }
  return list;
}

SyllableItems compile_pattern(SyllableItems items) {
  SyllableItems kept;
  kept.reserve(items.size());
  for (const auto& item : items) {
    const bool stretched = !kept.empty() && item.first == static_cast<std::int32_t>(kSilentInitial) &&
                           item.third == -1 && kept.back().first < kConsonantKind &&
                           kept.back().second == item.second;
    if (!stretched) kept.push_back(item);
  }
  return kept;
}

SyllableItems compose_two_set(std::u32string_view jamo) {
  SyllableItems out;
  char32_t initial = 0;
  char32_t vowel = 0;
  char32_t final_consonant = 0;
  const auto flush = [&] {
    if (initial && vowel) {
      out.push_back({static_cast<std::int32_t>(initial), static_cast<std::int32_t>(vowel),
                     final_consonant ? static_cast<std::int32_t>(final_consonant) : -1});
    } else if (initial) {
      out.push_back({kConsonantKind, static_cast<std::int32_t>(initial), -2});
    } else if (vowel) {
      out.push_back({kVowelKind, static_cast<std::int32_t>(vowel), -2});
    }
    initial = vowel = final_consonant = 0;
  };
  for (char32_t j : jamo) {
    if (is_consonant(j)) {
      if (initial && vowel && !final_consonant && can_end_syllable(j)) {
        final_consonant = j;
        continue;
      }
      if (initial && vowel && final_consonant) {
        char32_t compound = 0;
        for (const auto& parts : kCompoundFinals) {
          if (parts[0] == final_consonant && parts[1] == j) compound = parts[2];
        }
        if (compound) {
          final_consonant = compound;
          continue;
        }
      }
      flush();
      initial = j;
      continue;
    }
    if (!is_vowel(j)) {
      flush();
      continue;
    }
    if (final_consonant) {
      // The final moves on to start the next syllable; a compound final
      // keeps its first part.
      char32_t moved = final_consonant;
      char32_t kept = 0;
      for (const auto& parts : kCompoundFinals) {
        if (parts[2] == final_consonant) {
          kept = parts[0];
          moved = parts[1];
        }
      }
      final_consonant = kept;
      flush();
      initial = moved;
      vowel = j;
      continue;
    }
    if (vowel) {
      if (char32_t compound = compound_vowel(vowel, j)) {
        vowel = compound;
        continue;
      }
      flush();
      vowel = j;
      continue;
    }
    vowel = j;
  }
  flush();
  return out;
}

std::optional<SyllableItems> keyboard_form(const std::unordered_map<char32_t, char32_t>& table,
                                           std::u32string_view token) {
  std::u32string mapped;
  mapped.reserve(token.size());
  for (char32_t c : token) {
    auto found = table.find(c);
    if (found == table.end()) return std::nullopt;
    mapped.push_back(found->second);
  }
  return compile_pattern(compose_two_set(mapped));
}

std::optional<BlockedWordTables> read_tables(const JsonValue& document) {
  const JsonValue* normalization = document.get("normalization");
  if (!normalization || !normalization->is_object()) return std::nullopt;
  auto leet = read_table(normalization->get("leet"));
  auto confusables = read_table(normalization->get("confusables"));
  auto keyboard = read_table(normalization->get("keyboard_ko"));
  if (!leet || !confusables || !keyboard) return std::nullopt;
  BlockedWordTables tables;
  tables.leet = std::move(*leet);
  tables.confusables = std::move(*confusables);
  for (const auto& [key, value] : *keyboard) {
    if (value.size() != 1) return std::nullopt;
    tables.keyboard_ko[key] = value.front();
  }
  if (const JsonValue* allow = document.get("allow"); allow && allow->is_array()) {
    for (const JsonValue& item : *allow->as_array()) {
      if (auto text = item.as_str()) tables.allow.insert(normalize(lower(to_utf32(*text)), tables.confusables));
    }
  }
  return tables;
}

BlockedPattern build_pattern(std::string_view term, const BlockedWordTables& tables) {
  const std::u32string t = nfkc(term);
  if (std::any_of(t.begin(), t.end(), is_syllable)) return HangulPattern{hangul_items(t)};
  std::u32string l = lower(t);
  const std::u32string n = normalize(l, tables.confusables);
  const bool ascii_alnum = !n.empty() && std::all_of(n.begin(), n.end(), [](char32_t c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  });
  if (!ascii_alnum) return LiteralPattern{std::move(l)};
  LettersPattern pattern;
  for (char32_t c : n) {
    if (!pattern.runs.empty() && pattern.runs.back().character == c) {
      ++pattern.runs.back().minimum;
    } else {
      pattern.runs.push_back({c, 1});
    }
  }
  return pattern;
}

PreparedInput prepare_input(const BlockedWordTables& tables, std::string_view text, std::uint8_t mode) {
  const std::u32string n = nfkc(text);
  const std::u32string l = lower(n);
  const std::u32string c = normalize(l, tables.confusables);
  const std::u32string t = normalize(c, tables.leet);
  PreparedInput input{word_list(tables, c, mode), word_list(tables, t, mode), word_list(tables, l, mode), {}};
  std::u32string word;
  const auto take_word = [&] {
    if (word.empty()) return;
    SyllableItems items = hangul_items(word);
    if (!items.empty()) input.korean.push_back(std::move(items));
    word.clear();
  };
  for (char32_t ch : n) {
    if (is_space(ch)) {
      take_word();
    } else {
      word.push_back(ch);
    }
  }
  take_word();
  for (const auto& token : tokenize(n, false)) {
    if (token.size() < 2) continue;
    const bool ascii_letters = std::all_of(token.begin(), token.end(), [](char32_t ch) {
      return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
    });
    if (!ascii_letters) continue;
    if (auto form = keyboard_form(tables.keyboard_ko, token)) input.korean.push_back(std::move(*form));
  }
  return input;
}

bool matches(const BlockedPattern& pattern, const PreparedInput& input, bool anywhere) {
  if (const auto* letters = std::get_if<LettersPattern>(&pattern)) return letters_match(*letters, input, anywhere);
  if (const auto* hangul = std::get_if<HangulPattern>(&pattern)) return hangul_match(*hangul, input, anywhere);
  const auto& literal = std::get<LiteralPattern>(pattern).text;
  if (anywhere) {
    for (const auto& text : input.lower.joined) {
      if (text.find(literal) != std::u32string::npos) return true;
    }
    return false;
  }
  return std::any_of(input.lower.tokens.begin(), input.lower.tokens.end(),
                     [&](const std::u32string& token) { return token == literal; });
}

}  // namespace tavrin::interpreter::blocked_words
