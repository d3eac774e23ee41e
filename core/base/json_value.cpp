#include "core/base/json_value.h"

#include <bit>
#include <cstring>
#include <random>
#include <utility>

#include "core/base/panic.h"

namespace tavrin::json {

namespace {

std::uint64_t mix(std::uint64_t a, std::uint64_t b) noexcept {
  const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
  return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
}

std::uint64_t process_seed() noexcept {
  // Drawn once, so that keys chosen by an outside party cannot be made to
  // collide in the index on purpose.
  static const std::uint64_t seed = [] {
    std::random_device device;
    return (static_cast<std::uint64_t>(device()) << 32) ^ device() ^ 0x9e3779b97f4a7c15ULL;
  }();
  return seed;
}

std::uint64_t load_bytes(const char* bytes, std::size_t count) noexcept {
  std::uint64_t word = 0;
  std::memcpy(&word, bytes, count);
  return word;
}

// Destroying the last reference of a container destroys its elements, whose
// containers would destroy theirs in turn: a recursion as deep as the tree.
// Instead the outermost release on a thread drains a worklist, and releases
// that happen while it drains only park their payload on the list.
struct ReleaseList {
  std::vector<std::shared_ptr<const void>> pending;
  bool draining = false;
};

thread_local ReleaseList release_list;

}  // namespace

std::uint64_t key_hash(std::string_view key) noexcept {
  constexpr std::uint64_t kMultiplier = 0xa0761d6478bd642fULL;
  constexpr std::uint64_t kFinal = 0xe7037ed1a0b428dbULL;
  const std::uint64_t seed = process_seed();
  std::uint64_t hash = seed ^ (key.size() * kFinal);
  const char* bytes = key.data();
  std::size_t left = key.size();
  while (left >= 8) {
    hash = mix(hash ^ load_bytes(bytes, 8), kMultiplier);
    bytes += 8;
    left -= 8;
  }
  hash = mix(hash ^ load_bytes(bytes, left) ^ seed, kMultiplier ^ left);
  return mix(hash, kFinal);
}

// ---- JsonValue ----

JsonValue JsonValue::from_str(std::string_view text) {
  return from_shared_text(std::make_shared<const std::string>(text));
}

JsonValue JsonValue::from_string(std::string text) {
  return from_shared_text(std::make_shared<const std::string>(std::move(text)));
}

JsonValue JsonValue::from_vec(JsonArray items) {
  return from_shared_array(std::make_shared<const JsonArray>(std::move(items)));
}

JsonValue JsonValue::from_object(JsonObject object) {
  return from_shared_object(std::make_shared<const JsonObject>(std::move(object)));
}

JsonValue JsonValue::from_shared_text(std::shared_ptr<const std::string> text) noexcept {
  if (!text) return JsonValue();
  return from_shared(Kind::String, std::move(text));
}

JsonValue JsonValue::from_shared_array(std::shared_ptr<const JsonArray> items) noexcept {
  if (!items) return JsonValue();
  return from_shared(Kind::Array, std::move(items));
}

JsonValue JsonValue::from_shared_object(std::shared_ptr<const JsonObject> object) noexcept {
  if (!object) return JsonValue();
  return from_shared(Kind::Object, std::move(object));
}

// The shared cases hand out their payload under its own type, sharing
// ownership with the value.
std::shared_ptr<const std::string> JsonValue::shared_text() const noexcept {
  if (kind_ == Kind::String) return {storage_.shared, shared_as<std::string>()};
  return nullptr;
}

std::shared_ptr<const JsonArray> JsonValue::shared_array() const noexcept {
  if (kind_ == Kind::Array) return {storage_.shared, shared_as<JsonArray>()};
  return nullptr;
}

std::shared_ptr<const JsonObject> JsonValue::shared_object() const noexcept {
  if (kind_ == Kind::Object) return {storage_.shared, shared_as<JsonObject>()};
  return nullptr;
}

void JsonValue::release_container() noexcept {
  std::shared_ptr<const void> payload = std::move(storage_.shared);
  storage_.shared.~shared_ptr();
  kind_ = Kind::Null;
  // No count is read here: whichever reference turns out to be the last frees
  // the payload inside the drain below, where nested releases only park.
  if (release_list.draining) {
    release_list.pending.push_back(std::move(payload));
    return;
  }
  release_list.draining = true;
  payload.reset();
  while (!release_list.pending.empty()) {
    std::shared_ptr<const void> next = std::move(release_list.pending.back());
    release_list.pending.pop_back();
    next.reset();
  }
  release_list.draining = false;
}

bool JsonValue::eq(const JsonValue& a, const JsonValue& b) {
  // Pairs still to compare; containers push their children instead of
  // recursing.
  std::vector<std::pair<const JsonValue*, const JsonValue*>> work;
  work.emplace_back(&a, &b);
  while (!work.empty()) {
    const auto [left, right] = work.back();
    work.pop_back();
    if (left->kind_ != right->kind_) return false;
    switch (left->kind()) {
      case Kind::Null:
        break;
      case Kind::Bool:
        if (*left->as_bool() != *right->as_bool()) return false;
        break;
      case Kind::Number:
        if (!(*left->as_number() == *right->as_number())) return false;
        break;
      case Kind::String: {
        const std::string* left_text = left->shared_as<std::string>();
        const std::string* right_text = right->shared_as<std::string>();
        if (left_text != right_text && *left_text != *right_text) return false;
        break;
      }
      case Kind::Array: {
        const JsonArray& left_items = *left->as_array();
        const JsonArray& right_items = *right->as_array();
        if (left_items.size() != right_items.size()) return false;
        for (std::size_t i = left_items.size(); i-- > 0;) {
          work.emplace_back(&left_items[i], &right_items[i]);
        }
        break;
      }
      case Kind::Object: {
        const JsonObject& left_object = *left->as_object();
        const JsonObject& right_object = *right->as_object();
        if (left_object.size() != right_object.size()) return false;
        for (std::size_t i = left_object.size(); i-- > 0;) {
          const JsonMember& member = left_object.at_position(i);
          const JsonValue* other = right_object.get(member.key);
          if (other == nullptr) return false;
          work.emplace_back(&member.value, other);
        }
        break;
      }
    }
  }
  return true;
}

// ---- JsonObject ----

JsonObject::JsonObject(std::initializer_list<JsonMember> members) {
  reserve(members.size());
  for (const JsonMember& member : members) insert(member.key, member.value);
}

JsonObject::JsonObject(std::vector<JsonMember> members) {
  reserve(members.size());
  for (JsonMember& member : members) insert(std::move(member.key), std::move(member.value));
}

JsonObject JsonObject::from_members(std::span<JsonMember> members) {
  JsonObject object;
  object.members_.reserve(members.size());
  if (members.size() <= kLinearLimit) {
    for (JsonMember& member : members) {
      JsonMember* same = nullptr;
      for (JsonMember& kept : object.members_) {
        if (kept.key.size() == member.key.size() && kept.key == member.key) {
          same = &kept;
          break;
        }
      }
      if (same != nullptr) {
        same->value = std::move(member.value);
      } else {
        object.members_.push_back(std::move(member));
      }
    }
    return object;
  }
  TAVRIN_CHECK(members.size() < 0xffffffffULL);
  // The index is made once at its final size and filled as members arrive.
  object.index_.assign(std::bit_ceil(members.size() * 2), 0);
  for (JsonMember& member : members) {
    const std::uint64_t hash = key_hash(member.key);
    const std::ptrdiff_t found = object.find_indexed(member.key, hash);
    if (found >= 0) {
      object.members_[static_cast<std::size_t>(found)].value = std::move(member.value);
      continue;
    }
    object.members_.push_back(JsonMember{std::move(member.key), std::move(member.value)});
    object.index_member(object.members_.size() - 1, hash);
  }
  // Keys given twice may leave an object small enough to go without.
  if (object.members_.size() <= kLinearLimit) object.rebuild_index();
  return object;
}

void JsonObject::reserve(std::size_t count) { members_.reserve(count); }

std::ptrdiff_t JsonObject::find_indexed(std::string_view key, std::uint64_t hash) const noexcept {
  const std::size_t mask = index_.size() - 1;
  for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const std::uint32_t entry = index_[slot];
    if (entry == 0) return -1;
    if (members_[entry - 1].key == key) return static_cast<std::ptrdiff_t>(entry - 1);
  }
}

std::ptrdiff_t JsonObject::find(std::string_view key) const noexcept {
  if (index_.empty()) {
    for (std::size_t i = 0; i < members_.size(); ++i) {
      if (members_[i].key == key) return static_cast<std::ptrdiff_t>(i);
    }
    return -1;
  }
  return find_indexed(key, key_hash(key));
}

void JsonObject::index_member(std::size_t position, std::uint64_t hash) noexcept {
  const std::size_t mask = index_.size() - 1;
  std::size_t slot = hash & mask;
  while (index_[slot] != 0) slot = (slot + 1) & mask;
  index_[slot] = static_cast<std::uint32_t>(position + 1);
}

void JsonObject::rebuild_index() {
  index_.clear();
  if (members_.size() <= kLinearLimit) {
    index_.shrink_to_fit();
    return;
  }
  // At most half full, so probes stay short.
  index_.assign(std::bit_ceil(members_.size() * 2), 0);
  for (std::size_t i = 0; i < members_.size(); ++i) index_member(i, key_hash(members_[i].key));
}

void JsonObject::insert(std::string key, JsonValue value) {
  if (index_.empty()) {
    for (JsonMember& member : members_) {
      if (member.key == key) {
        member.value = std::move(value);
        return;
      }
    }
    // Positions are stored as 32-bit numbers plus one.
    TAVRIN_CHECK(members_.size() < 0xffffffffULL);
    members_.push_back(JsonMember{std::move(key), std::move(value)});
    if (members_.size() > kLinearLimit) rebuild_index();
    return;
  }
  const std::uint64_t hash = key_hash(key);
  const std::ptrdiff_t found = find_indexed(key, hash);
  if (found >= 0) {
    members_[static_cast<std::size_t>(found)].value = std::move(value);
    return;
  }
  TAVRIN_CHECK(members_.size() < 0xffffffffULL);
  members_.push_back(JsonMember{std::move(key), std::move(value)});
  if (members_.size() * 2 > index_.size()) {
    rebuild_index();
  } else {
    index_member(members_.size() - 1, hash);
  }
}

const JsonValue* JsonObject::get(std::string_view key) const noexcept {
  const std::ptrdiff_t found = find(key);
  return found < 0 ? nullptr : &members_[static_cast<std::size_t>(found)].value;
}

std::optional<JsonValue> JsonObject::remove(std::string_view key) {
  const std::ptrdiff_t found = find(key);
  if (found < 0) return std::nullopt;
  JsonValue value = std::move(members_[static_cast<std::size_t>(found)].value);
  members_.erase(members_.begin() + found);
  // Positions after the removed member changed.
  if (!index_.empty()) rebuild_index();
  return value;
}

bool JsonObject::eq(const JsonObject& a, const JsonObject& b) {
  if (a.size() != b.size()) return false;
  for (const JsonMember& member : a.members_) {
    const JsonValue* other = b.get(member.key);
    if (other == nullptr || !JsonValue::eq(member.value, *other)) return false;
  }
  return true;
}

}  // namespace tavrin::json
