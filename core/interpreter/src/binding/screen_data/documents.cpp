#include "core/interpreter/src/binding/screen_data/documents.h"

#include <algorithm>
#include <limits>

namespace tavrin::interpreter::screen_data {

namespace {

constexpr std::uint64_t kMostDeadline = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// The next code point of UTF-8 text at `at`, advancing it; malformed input
// gives U+FFFD and moves one byte.
char32_t next_code_point(std::string_view text, std::size_t& at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) {
    ++at;
    return lead;
  }
  std::size_t length = 0;
  char32_t point = 0;
  char32_t least = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, point = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, point = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, point = lead & 0x07, least = 0x10000;
  }
  if (length == 0 || at + length > text.size()) {
    ++at;
    return 0xFFFD;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) {
      ++at;
      return 0xFFFD;
    }
    point = (point << 6) | (byte(at + i) & 0x3F);
  }
  if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
    ++at;
    return 0xFFFD;
  }
  at += length;
  return point;
}

// A key whose order is the order of the code point's first UTF-16 unit, and
// among supplementary points their own order: they sort between U+D7FF and
// U+E000.
std::uint32_t utf16_order_key(char32_t point) {
  if (point < 0xD800) return point;
  if (point >= 0x10000) return 0xD800 + (point - 0x10000);
  return point + 0x200000;
}

}  // namespace

bool utf16_less(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    const std::uint32_t x = utf16_order_key(next_code_point(a, i));
    const std::uint32_t y = utf16_order_key(next_code_point(b, j));
    if (x != y) return x < y;
  }
  return i >= a.size() && j < b.size();
}

std::string form_urlencode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') || byte == '*' ||
        byte == '-' || byte == '.' || byte == '_') {
      out.push_back(c);
    } else if (byte == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0x0F]);
    }
  }
  return out;
}

std::optional<std::uint64_t> CachePolicy::deadline_from(std::uint64_t started_at) const {
  if (is_no_expiry() || is_memory_only()) return std::nullopt;
  constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();
  const std::uint64_t age = seconds > kMost / 1000 ? kMost : saturating_add(seconds * 1000, nanos / 1'000'000);
  return std::min(saturating_add(started_at, age), kMostDeadline);
}

LoadRequest LoadRequest::build(std::string source, std::string path, QueryParams params, std::string language) {
  std::stable_sort(params.begin(), params.end(),
                   [](const auto& a, const auto& b) { return utf16_less(a.first, b.first); });
  std::string target = path;
  target.push_back('?');
  for (const auto& [name, value] : params) {
    target += form_urlencode(name);
    target.push_back('=');
    target += form_urlencode(value);
    target.push_back('&');
  }
  target += "_language=";
  target += form_urlencode(language);
  return LoadRequest{std::move(source), std::move(path), std::move(params), std::move(language), std::move(target)};
}

DocumentLedger::DocumentLedger(DeviceCopyState device_copy, std::uint64_t id_clock)
    : device_copy_(std::move(device_copy)), id_clock_(id_clock) {}

bool DocumentLedger::is_held(std::string_view source) const {
  const auto at = held_sources_.find(std::string(source));
  return at != held_sources_.end() && at->second != 0;
}

const DocumentLoad* DocumentLedger::load(std::uint64_t load_id) const {
  const auto at = loads_.find(load_id);
  return at == loads_.end() ? nullptr : &at->second;
}

void DocumentLedger::flush_journal(LedgerEffects& effects) {
  std::vector<JournalEntry> entries = std::move(journal_);
  journal_.clear();
  if (std::holds_alternative<device_copy::Absent>(device_copy_) || entries.empty()) return;
  ++journal_clock_;
  effects.emplace_back(effect::DeviceCopyApply{journal_clock_, std::move(entries)});
}

bool DocumentLedger::is_usable(const CachedDocument& entry, std::uint64_t now) const {
  if (entry.policy.is_memory_only() || is_held(entry.source) || entry.stale) return false;
  return !entry.deadline || static_cast<std::int64_t>(now) < static_cast<std::int64_t>(*entry.deadline);
}

std::uint64_t DocumentLedger::register_load(LoadRequest request, std::uint64_t fresher_than, std::uint64_t now,
                                            LedgerEffects& effects) {
  const std::uint64_t load_id = ++id_clock_;
  loads_.insert_or_assign(load_id, DocumentLoad{std::move(request), fresher_than});
  if (std::holds_alternative<device_copy::Absent>(device_copy_) ||
      std::holds_alternative<device_copy::Ready>(device_copy_)) {
    launch_load(load_id, now, effects);
  } else {
    pending_loads_.push_back(load_id);
  }
  return load_id;
}

void DocumentLedger::launch_load(std::uint64_t load_id, std::uint64_t now, LedgerEffects& effects) {
  const auto found = loads_.find(load_id);
  if (found == loads_.end()) return;
  const DocumentLoad& load = found->second;
  const std::string& target = load.request.target;
  if (LedgerDocument* running = documents_.find(target); running && running->generation > load.fresher_than) {
    running->loads.push_back(load_id);
    return;
  }
  std::optional<std::string> etag;
  if (CachedDocument* entry = cache_.find(target)) {
    entry->use_stamp = ++use_clock_;
    etag = entry->etag;
  }
  const std::uint64_t generation = ++generation_clock_;
  const std::uint64_t request_id = ++id_clock_;
  std::optional<LedgerDocument> replaced = documents_.insert(
      target, LedgerDocument{load.request.source, {}, etag, document_state::InFlight{request_id}, generation, now});
  in_flight_.insert_or_assign(request_id, target);
  std::vector<std::uint64_t> carried;
  if (replaced) carried = retire_document(std::move(*replaced), effects);
  effects.emplace_back(effect::Fetch{load.request.source, load.request.path, load.request.params,
                                     load.request.language, target, etag, request_id});
  LedgerDocument* document = documents_.find(target);
  document->loads.push_back(load_id);
  document->loads.insert(document->loads.end(), carried.begin(), carried.end());
}

std::vector<std::uint64_t> DocumentLedger::retire_document(LedgerDocument document, LedgerEffects& effects) {
  if (const auto* in_flight = std::get_if<document_state::InFlight>(&document.state)) {
    if (in_flight_.erase(in_flight->request_id) != 0) {
      effects.emplace_back(effect::CancelFetch{in_flight->request_id});
    }
  }
  return std::move(document.loads);
}

void DocumentLedger::complete_document(std::string_view target, const LoadOutcome& outcome, LedgerEffects& effects) {
  std::optional<LedgerDocument> document = documents_.remove(target);
  if (!document) return;
  for (const std::uint64_t load_id : document->loads) {
    loads_.erase(load_id);
    effects.emplace_back(effect::Deliver{outcome, load_id});
  }
}

void DocumentLedger::restart(std::string_view target, std::uint64_t now, LedgerEffects& effects) {
  std::optional<LedgerDocument> document = documents_.remove(target);
  if (!document) return;
  for (const std::uint64_t load_id : retire_document(std::move(*document), effects)) {
    launch_load(load_id, now, effects);
  }
}

void DocumentLedger::drop_cached(std::string_view target) {
  std::optional<CachedDocument> entry = cache_.remove(target);
  if (entry && entry->persisted) journal_.emplace_back(journal::Remove{std::string(target)});
}

void DocumentLedger::accept_arrival(std::uint64_t request_id, ScreenDataArrival arrival, std::uint64_t now,
                                    LedgerEffects& effects) {
  const auto flying = in_flight_.find(request_id);
  if (flying == in_flight_.end()) return;
  const std::string target = std::move(flying->second);
  in_flight_.erase(flying);
  LedgerDocument* document = documents_.find(target);
  if (!document) return;

  if (auto* failed = std::get_if<arrival::Failed>(&arrival)) {
    complete_document(target, LoadOutcome(std::move(*failed)), effects);
    return;
  }
  if (const auto* not_modified = std::get_if<arrival::NotModified>(&arrival)) {
    CachedDocument* entry = cache_.find(target);
    if (!document->sent_etag || !entry || entry->etag != *document->sent_etag) {
      restart(target, now, effects);
      return;
    }
    if (entry->value) {
      JsonValue value = *entry->value;
      refresh_cached(target, not_modified->policy, std::move(value), now, effects);
      return;
    }
    const std::optional<StoredCopyRead> read = request_stored_copy(target, effects);
    if (!read) {
      restart(target, now, effects);
      return;
    }
    document->state = document_state::ReadingStoredCopy{read->read_id, not_modified->policy};
    return;
  }
  if (auto* discard = std::get_if<arrival::Discard>(&arrival)) {
    drop_cached(target);
    flush_journal(effects);
    if (journal_clock_ > journal_acknowledged_) {
      document->state = document_state::HeldForJournal{std::move(discard->text), discard->code, journal_clock_};
      return;
    }
    complete_document(target, outcome::Discarded{std::move(discard->text), discard->code}, effects);
    return;
  }
  auto& body = std::get<arrival::Body>(arrival);
  if (!body.etag) {
    drop_cached(target);
    flush_journal(effects);
    complete_document(target, outcome::Value{document->generation, std::move(body.value)}, effects);
    return;
  }
  const std::uint64_t generation = document->generation;
  JsonValue value = body.value;
  store_body(target, *document, std::move(body), now, effects);
  complete_document(target, outcome::Value{generation, std::move(value)}, effects);
}

void DocumentLedger::store_body(const std::string& target, const LedgerDocument& document, arrival::Body body,
                                std::uint64_t now, LedgerEffects& effects) {
  const std::uint64_t size = body.text ? body.text->size() : 0;
  const bool storable = !body.policy.is_memory_only() && size <= kCacheBytes;
  const CachePolicy policy = storable ? body.policy : CachePolicy::memory_only();
  const std::optional<std::uint64_t> deadline = policy.deadline_from(document.started_at);
  const std::uint64_t value_id = ++id_clock_;
  const std::uint64_t use_stamp = ++use_clock_;
  bool persisted = false;
  if (storable && !std::holds_alternative<device_copy::Absent>(device_copy_)) {
    journal_.emplace_back(
        journal::Put{deadline, target, document.source, *body.etag, body.text, now, is_held(document.source)});
    persisted = true;
  } else if (const CachedDocument* old = cache_.find(target); old && old->persisted) {
    journal_.emplace_back(journal::Remove{target});
  }
  cache_.insert(target, CachedDocument{deadline, std::nullopt, document.source, std::move(*body.etag), policy,
                                       std::move(body.value), value_id, now, size, use_stamp, false, persisted});
  evict();
  flush_journal(effects);
}

void DocumentLedger::evict() {
  std::vector<std::pair<std::uint64_t, std::string>> others;
  std::vector<std::pair<std::uint64_t, std::string>> memory_only;
  std::uint64_t bytes = 0;
  for (const auto& [target, entry] : cache_) {
    if (entry.policy.is_memory_only()) {
      memory_only.emplace_back(entry.use_stamp, target);
    } else {
      others.emplace_back(entry.use_stamp, target);
      bytes = saturating_add(bytes, entry.size);
    }
  }
  std::sort(others.begin(), others.end());
  std::sort(memory_only.begin(), memory_only.end());
  std::size_t count = others.size();
  for (const auto& [stamp, target] : others) {
    if (count <= kCacheEntries && bytes <= kCacheBytes) break;
    const CachedDocument* entry = cache_.find(target);
    bytes -= std::min(bytes, entry->size);
    --count;
    drop_cached(target);
  }
  count = memory_only.size();
  for (const auto& [stamp, target] : memory_only) {
    if (count <= kCacheEntries) break;
    --count;
    drop_cached(target);
  }
}

void DocumentLedger::refresh_cached(std::string_view target, CachePolicy policy, JsonValue value,
                                    std::uint64_t now, LedgerEffects& effects) {
  LedgerDocument* document = documents_.find(target);
  if (!document) return;
  CachedDocument* entry = cache_.find(target);
  if (!entry) {
    restart(target, now, effects);
    return;
  }
  const bool storable = !policy.is_memory_only() && entry->size <= kCacheBytes;
  if (!storable) policy = CachePolicy::memory_only();
  if (entry->policy.is_memory_only() && storable) {
    drop_cached(target);
    restart(target, now, effects);
    return;
  }
  if (!entry->policy.is_memory_only() && policy.is_memory_only()) {
    drop_cached(target);
  } else {
    entry->policy = policy;
    entry->deadline = policy.deadline_from(document->started_at);
    entry->stored_at = now;
    entry->stale = false;
    entry->use_stamp = ++use_clock_;
    if (entry->persisted) {
      journal_.emplace_back(journal::Refresh{entry->deadline, std::string(target), now, is_held(entry->source)});
    }
  }
  flush_journal(effects);
  const std::uint64_t generation = document->generation;
  complete_document(target, outcome::Value{generation, std::move(value)}, effects);
}

std::optional<StoredCopyRead> DocumentLedger::request_stored_copy(std::string_view target, LedgerEffects& effects) {
  CachedDocument* entry = cache_.find(target);
  if (!entry) return std::nullopt;
  if (entry->stored_read) return StoredCopyRead{*entry->stored_read, std::string(target), entry->value_id};
  const std::uint64_t read_id = ++id_clock_;
  entry->stored_read = read_id;
  stored_reads_.insert_or_assign(read_id, std::make_pair(std::string(target), entry->value_id));
  effects.emplace_back(effect::DeviceCopyRead{read_id, std::string(target)});
  return StoredCopyRead{read_id, std::string(target), entry->value_id};
}

std::optional<JsonValue> DocumentLedger::take_cached(std::string_view target, std::uint64_t now) {
  CachedDocument* entry = cache_.find(target);
  if (!entry || !is_usable(*entry, now)) return std::nullopt;
  entry->use_stamp = ++use_clock_;
  return entry->value;
}

PeekResult DocumentLedger::peek(std::string_view target, std::uint64_t now, LedgerEffects& effects) {
  const CachedDocument* entry = cache_.find(target);
  if (!entry || !is_usable(*entry, now)) return peek_result::Nothing{};
  if (std::optional<JsonValue> value = take_cached(target, now)) return std::move(*value);
  const std::optional<StoredCopyRead> read = request_stored_copy(target, effects);
  if (!read) return peek_result::Nothing{};
  const std::uint64_t wait_id = ++id_clock_;
  stored_waits_.push_back(StoredCopyWait{wait_id, std::string(target), read->value_id});
  return peek_result::Waiting{wait_id};
}

void DocumentLedger::cancel_load(std::uint64_t load_id, LedgerEffects& effects) {
  const auto found = loads_.find(load_id);
  if (found == loads_.end()) return;
  const std::string target = found->second.request.target;
  loads_.erase(found);
  std::erase(pending_loads_, load_id);
  LedgerDocument* document = documents_.find(target);
  if (!document) return;
  std::erase(document->loads, load_id);
  if (document->loads.empty()) {
    std::optional<LedgerDocument> removed = documents_.remove(target);
    retire_document(std::move(*removed), effects);
  }
}

TickResult DocumentLedger::tick(const std::vector<std::string>& sources, std::uint64_t now, LedgerEffects& effects) {
  const std::uint64_t generation = ++generation_clock_;
  if (auto* restoring = std::get_if<device_copy::Restoring>(&device_copy_)) {
    for (const std::string& name : sources) {
      if (std::find(restoring->changed.begin(), restoring->changed.end(), name) != restoring->changed.end()) continue;
      if (restoring->changed.size() >= kRestoringNames) {
        device_copy_ = device_copy::RestoringOverflowed{};
        break;
      }
      restoring->changed.push_back(name);
    }
  }
  const auto named = [&](const std::string& source) {
    return std::find(sources.begin(), sources.end(), source) != sources.end();
  };
  for (auto& [target, entry] : cache_) {
    if (named(entry.source)) entry.stale = true;
  }
  std::vector<std::string> targets;
  for (const auto& [target, document] : documents_) {
    if (named(document.source)) targets.push_back(target);
  }
  std::vector<LedgerDocument> removed;
  removed.reserve(targets.size());
  for (const std::string& target : targets) removed.push_back(std::move(*documents_.remove(target)));
  journal_.emplace_back(journal::SourcesChanged{sources});
  flush_journal(effects);
  std::vector<std::uint64_t> loads;
  for (LedgerDocument& document : removed) {
    const std::vector<std::uint64_t> retired = retire_document(std::move(document), effects);
    loads.insert(loads.end(), retired.begin(), retired.end());
  }
  for (const std::uint64_t load_id : loads) launch_load(load_id, now, effects);
  return TickResult{generation, journal_clock_};
}

std::pair<TickResult, LedgerEffects> DocumentLedger::release_and_tick(const std::vector<std::string>& sources,
                                                                       std::uint64_t now) {
  for (const std::string& name : sources) {
    const auto held = held_sources_.find(name);
    if (held == held_sources_.end()) continue;
    if (held->second <= 1) {
      held_sources_.erase(held);
    } else {
      --held->second;
    }
  }
  LedgerEffects effects;
  const TickResult result = tick(sources, now, effects);
  return {result, std::move(effects)};
}

}  // namespace tavrin::interpreter::screen_data
