#include "core/native-strings/native_strings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>

#include "core/app-language/app_language.h"

namespace tavrin::native_strings {
namespace {

constexpr std::uint8_t kEn = 0, kKo = 1, kJa = 2, kTr = 3, kZh = 4;

// Sample values of an entry's arguments, of the right kinds.
std::vector<ArgumentValue> sample_values(const NativeText& entry) {
  std::vector<ArgumentValue> values;
  for (const Argument& argument : entry.argument_list()) {
    if (argument.kind == ArgumentKind::text) {
      values.emplace_back(std::string("서울"));
    } else {
      values.emplace_back(std::int64_t{2});
    }
  }
  return values;
}

// The check of the whole table: every text of every language parses under
// the message syntax, reads only its own key's arguments, and formats.
TEST(NativeStringTable, EveryTextParsesAndReadsOnlyItsOwnArguments) {
  for (const NativeText& entry : table()) {
    std::set<std::string> declared;
    for (const Argument& argument : entry.argument_list()) declared.insert(std::string(argument.name));
    for (std::uint8_t language = 0; language < app_language::kLanguageCount; ++language) {
      const std::string_view text = entry.texts[language];
      SCOPED_TRACE(std::string(entry.key) + " in " + std::string(app_language::Language::get(language).tag()));
      ASSERT_FALSE(text.empty());
      auto parsed = message_format::parse(text);
      ASSERT_TRUE(parsed) << parsed.error().message;
      for (const std::string& name : message_format::argument_names(*parsed)) {
        EXPECT_TRUE(declared.count(name)) << "reads " << name;
      }
      auto formatted = format(entry, language, sample_values(entry));
      EXPECT_TRUE(formatted) << (formatted ? "" : formatted.error().debug_text());
    }
  }
}

TEST(NativeStringTable, IsSortedWithItsFamiliesAndKeyIdentities) {
  const auto entries = table();
  ASSERT_EQ(entries.size(), 336u);
  std::set<std::string_view> families;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string_view key = entries[i].key;
    ASSERT_EQ(key.rfind("native.", 0), 0u) << key;
    families.insert(key.substr(7, key.find('.', 7) - 7));
    if (i > 0) {
      EXPECT_LT(entries[i - 1].key, key);
    }
    EXPECT_LE(entries[i].argument_count, 3);
  }
  EXPECT_EQ(families.size(), 26u);
  EXPECT_EQ(entry(NativeKey::AgentPage_sequenceStep).key, "native.AgentPage.sequenceStep");
  EXPECT_EQ(entry(NativeKey::UserConfirmation_unavailableTitleWindows).key,
            "native.UserConfirmation.unavailableTitleWindows");
}

TEST(NativeStrings, FormatsByIdentityAndByKeyName) {
  EXPECT_EQ(text(NativeKey::AgentPage_sequenceStep, kEn, {std::int64_t{3}}), "Step 3");
  EXPECT_EQ(text(NativeKey::AgentPage_sequenceStep, kJa, {std::int64_t{3}}), "ステップ 3");
  EXPECT_EQ(text(NativeKey::AgentPage_sequenceStep, kEn, {std::int64_t{-12}}), "Step -12");
  // The Korean text of askCharacter leaves its name out.
  EXPECT_EQ(text(NativeKey::Composer_askCharacter, kKo, {std::string("Vesk")}), "메시지 입력");
  EXPECT_EQ(text(NativeKey::Composer_askCharacter, kEn, {std::string("Vesk")}), "Ask Vesk");
  EXPECT_EQ(text(NativeKey::ChatRoom_monthDay, kTr, {std::int64_t{3}, std::int64_t{9}}), "9/3");
  EXPECT_EQ(text(NativeKey::ChatRoom_monthDay, kEn, {std::int64_t{3}, std::int64_t{9}}), "3/9");
  EXPECT_EQ(text(NativeKey::Composer_attachLimit, kEn, {std::int64_t{1}}), "You can attach up to 1 file.");
  EXPECT_EQ(text(NativeKey::Composer_attachLimit, kEn, {std::int64_t{20}}), "You can attach up to 20 files.");

  EXPECT_EQ(text_by_key("native.Feed.agoLong", {std::int64_t{5}, std::string("m")}, kEn), "5m ago");
  EXPECT_EQ(text_by_key("native.Common.cancel", {}, kZh), "取消");
  struct Refused {
    const char* key;
    std::vector<ArgumentValue> values;
  };
  const Refused refused[] = {
      {"native.Feed.agoLong", {std::int64_t{5}, std::int64_t{1}}},  // unit given as a number
      {"native.Feed.agoLong", {std::int64_t{5}}},                     // too few values
      {"native.Common.cancel", {std::string("x")}},                  // too many values
      {"native.common.cancel", {}},                                   // letter case differs
      {"native.Common.cancel ", {}},
      {"native.Nothing.here", {}},
      {"", {}},
  };
  for (const Refused& r : refused) EXPECT_EQ(text_by_key(r.key, r.values, kEn), std::nullopt) << r.key;
}

TEST(NativeStrings, FallsBackToEnglishAndNamesEachFailure) {
  NativeText entry{"native.Test.entry", {Argument{"n", ArgumentKind::number}}, 1, {"{n} items", "", "", "", ""}};
  EXPECT_EQ(format(entry, kKo, {std::int64_t{4}}).value(), "4 items");
  entry.texts[kEn] = "";
  EXPECT_EQ(format(entry, kKo, {std::int64_t{4}}).error().debug_text(), "NoText");
  entry.texts[kEn] = "{n";
  EXPECT_EQ(format(entry, kEn, {std::int64_t{4}}).error().debug_text(), "Syntax(expected , at 2 in {n)");
  entry.texts[kEn] = "{n, particle, 은/는}";
  EXPECT_EQ(format(entry, kEn, {std::int64_t{4}}).error().debug_text(),
            "Format(Formatter { argument: \"n\", format_type: \"particle\", cause: NotRegistered })");
  EXPECT_EQ(format(entry, kEn, {std::string("4")}).error().debug_text(), "Arguments");
}

// Korean particles in the table, checked by final-consonant arithmetic over
// U+AC00: a name ending in a final consonant takes 이/을, else 가/를.
TEST(NativeStrings, KoreanFeedLinesChooseParticlesByTheFinalConsonant) {
  const auto final_of = [](const std::string& syllable) {
    const auto* b = reinterpret_cast<const unsigned char*>(syllable.data() + syllable.size() - 3);
    const char32_t c = ((b[0] & 0x0F) << 12) | ((b[1] & 0x3F) << 6) | (b[2] & 0x3F);
    return (c - 0xAC00) % 28;
  };
  for (const std::string actor : {"민수", "지현", "서울", "하나"}) {
    for (const std::string target : {"민수", "지현", "준", "나래"}) {
      const std::string expected = actor + (final_of(actor) ? "이" : "가") + " " + target +
                                   (final_of(target) ? "을" : "를") + " 초대했습니다";
      EXPECT_EQ(text(NativeKey::Feed_memberAdded, kKo, {actor, target}), expected);
    }
  }
  EXPECT_EQ(text(NativeKey::Feed_roomRenamed, kKo, {std::string("민수"), std::string("서울")}),
            "민수가 그룹 이름을 서울로 바꿨습니다");
  EXPECT_EQ(text(NativeKey::Feed_roomRenamed, kKo, {std::string("민수"), std::string("부산")}),
            "민수가 그룹 이름을 부산으로 바꿨습니다");
}

// Runs a command and returns its standard output.
std::string run_command(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  std::size_t got = 0;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
  pclose(pipe);
  return out;
}

// Node's Intl is the oracle of the English plural category (for the counts
// the texts take: whole numbers from 0; CLDR also calls -1 "one", which the
// English rule "n == 1" does not).
TEST(NativeStringOracles, EnglishPluralsAgreeWithIntl) {
  const std::string answer = run_command(
      "node -e \"const p=new Intl.PluralRules('en');"
      "let s='';for(let n=0;n<=120;n++)s+=p.select(n)+' ';console.log(s)\"");
  ASSERT_FALSE(answer.empty()) << "node is missing";
  std::string ours;
  for (int n = 0; n <= 120; ++n) {
    const auto category = app_language::Language::get(kEn).plural_category(n);
    ours += category ? std::string(app_language::plural_category_name(*category)) : "other";
    ours += " ";
  }
  EXPECT_EQ(ours + "\n", answer);
}

// python3-icu's MessageFormat formats the English plural texts of the table
// the same way.
TEST(NativeStringOracles, EnglishPluralTextsAgreeWithIcuMessageFormat) {
  for (const NativeKey key : {NativeKey::Composer_attachLimit, NativeKey::Format_durationMinutes,
                              NativeKey::CoreStartFailure_notTriedBody}) {
    const NativeText& e = entry(key);
    const std::string name(e.arguments[0].name);
    for (const std::int64_t n : {0, 1, 2, 7, 21}) {
      const std::string script =
          "import icu,sys\n"
          "m=icu.MessageFormat(sys.argv[1], icu.Locale('en'))\n"
          "print(m.format([sys.argv[2]], [icu.Formattable(int(sys.argv[3]))]), end='')\n";
      std::string quoted = "'";
      for (const char c : std::string(e.texts[kEn])) quoted += (c == '\'') ? std::string("'\\''") : std::string(1, c);
      quoted += "'";
      const std::string got = run_command("/usr/bin/python3 -c \"" + script + "\" " + quoted + " " + name + " " +
                                          std::to_string(n) + " 2>&1");
      std::vector<ArgumentValue> values;
      for (const Argument& argument : e.argument_list()) {
        values.emplace_back(argument.kind == ArgumentKind::number ? ArgumentValue(n) : ArgumentValue("x"));
      }
      EXPECT_EQ(text(key, kEn, values), got) << e.key << " n=" << n;
    }
  }
}

}  // namespace
}  // namespace tavrin::native_strings
