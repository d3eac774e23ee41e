#include "core/interpreter/src/readers/mini_apps.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <cmath>
#include <memory>

namespace tavrin::interpreter {
namespace {

using json::JsonValue;

// Code points of a UTF-8 text (a malformed sequence counts as U+FFFD).
std::vector<UChar32> code_points(std::string_view text) {
  std::vector<UChar32> points;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t offset = 0;
  while (offset < length) {
    UChar32 c;
    U8_NEXT_OR_FFFD(bytes, offset, length, c);
    points.push_back(c);
  }
  return points;
}

std::string to_utf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

// The end (in UTF-16 units) of each of the first `count` grapheme clusters.
std::vector<std::int32_t> cluster_ends(const icu::UnicodeString& text, std::size_t count) {
  std::vector<std::int32_t> ends;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> clusters(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(),
                                                                                           status));
  if (U_FAILURE(status)) return ends;
  clusters->setText(text);
  clusters->first();
  for (std::int32_t end = clusters->next(); end != icu::BreakIterator::DONE && ends.size() < count;
       end = clusters->next()) {
    ends.push_back(end);
  }
  return ends;
}

bool is_control(UChar32 c) { return c < 32 || (c >= 127 && c <= 159); }

}  // namespace

std::string MiniAppEntry::reference_text() const { return "mini-app:" + id; }

namespace text {

std::string clip_title(std::string_view text) {
  const std::vector<UChar32> points = code_points(text);
  std::size_t begin = 0;
  std::size_t end = points.size();
  while (begin < end && u_isUWhiteSpace(points[begin])) ++begin;
  while (end > begin && u_isUWhiteSpace(points[end - 1])) --end;
  icu::UnicodeString trimmed;
  for (std::size_t i = begin; i < end; ++i) trimmed.append(points[i]);
  const std::vector<std::int32_t> ends = cluster_ends(trimmed, 61);
  if (ends.size() <= 60) return to_utf8(trimmed);
  return to_utf8(trimmed.tempSubString(0, ends[59]));
}

std::string single_icon(std::string_view text) {
  const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(),
                                                                                    static_cast<std::int32_t>(text.size())));
  if (unicode.isEmpty()) return {};
  const std::vector<std::int32_t> ends = cluster_ends(unicode, 1);
  if (ends.empty()) return {};
  const icu::UnicodeString cluster = unicode.tempSubString(0, ends[0]);
  if (u_isUWhiteSpace(cluster.char32At(0))) return {};
  if (cluster.countChar32() > 16) return {};
  for (std::int32_t i = 0; i < cluster.length(); i = cluster.moveIndex32(i, 1)) {
    if (is_control(cluster.char32At(i))) return {};
  }
  return to_utf8(cluster);
}

}  // namespace text

namespace mini_apps {

bool is_reference(std::string_view text) {
  constexpr std::string_view kPrefix = "mini-app:";
  if (!text.starts_with(kPrefix)) return false;
  const std::string_view id = text.substr(kPrefix.size());
  if (id.empty() || id == "." || id == "..") return false;
  const std::vector<UChar32> points = code_points(id);
  if (points.size() > 200) return false;
  for (const UChar32 c : points) {
    if (c == '/' || u_isUWhiteSpace(c)) return false;
  }
  return true;
}

std::vector<MiniAppEntry> read_list(const JsonValue& document) {
  std::vector<MiniAppEntry> entries;
  const JsonValue* list = document.get("mini_apps");
  const json::JsonArray* elements = list == nullptr ? nullptr : list->as_array();
  if (elements == nullptr) return entries;
  for (const JsonValue& element : *elements) {
    if (entries.size() >= kMaxEntries) break;
    const JsonValue* id = element.get("id");
    if (id == nullptr || !id->is_string()) continue;
    const JsonValue* at = element.get("at");
    const std::optional<double> when = at == nullptr ? std::nullopt : at->as_number();
    if (!when || !std::isfinite(*when) || !(*when > 0)) continue;
    MiniAppEntry entry;
    entry.id = std::string(*id->as_str());
    if (!is_reference(entry.reference_text())) continue;
    bool repeated = false;
    for (const MiniAppEntry& earlier : entries) repeated = repeated || earlier.id == entry.id;
    if (repeated) continue;
    const JsonValue* title = element.get("title");
    entry.title = text::clip_title(title != nullptr && title->is_string() ? *title->as_str() : std::string_view());
    const JsonValue* icon = element.get("icon");
    entry.icon = text::single_icon(icon != nullptr && icon->is_string() ? *icon->as_str() : std::string_view());
    if (entry.icon.empty()) entry.icon = std::string(kDefaultIcon);
    const JsonValue* icon_url = element.get("icon_url");
    if (icon_url != nullptr && icon_url->is_string() && icon_url->as_str()->starts_with("https://")) {
      entry.icon_url = std::string(*icon_url->as_str());
    }
    entry.at = *when;
    const JsonValue* role = element.get("role");
    entry.is_owner = role != nullptr && role->as_str() == std::optional<std::string_view>("owner");
    const JsonValue* in_tabs = element.get("in_tabs");
    entry.outside_tabs = !(in_tabs != nullptr && in_tabs->as_bool() == std::optional<bool>(true));
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace mini_apps

std::optional<LaunchStamp> LaunchStamp::read(const JsonValue& object) {
  const JsonValue* vocabulary = object.get("vocabulary");
  const JsonValue* build = object.get("build");
  if (vocabulary == nullptr || !vocabulary->is_string() || build == nullptr || !build->is_string()) {
    return std::nullopt;
  }
  return LaunchStamp{std::string(*vocabulary->as_str()), std::string(*build->as_str())};
}

JsonValue LaunchStamp::to_json() const {
  json::JsonObject object;
  object.insert("vocabulary", JsonValue::from_str(vocabulary));
  object.insert("build", JsonValue::from_str(build));
  return JsonValue::from_object(std::move(object));
}

}  // namespace tavrin::interpreter
