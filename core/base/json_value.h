#pragma once

// `JsonValue`, the one JSON-like value of the core: null, bool, number (a
// binary64 double, no separate integer case, but marked when the JSON reader
// read it from a text of integer form), text, `JsonArray` and `JsonObject`,
// which keeps its members in insertion order.
//
// Text, array and object payloads are shared and immutable: copying a value
// copies a reference (an atomic count), never the payload, so trees move freely
// between threads and tasks. A changed value is a new value: callers fill a
// `JsonArray` or `JsonObject` first and then wrap it with `from_vec` or
// `from_object`. The only change in place is `JsonObject::remove`, on an object
// its caller still owns alone.
//
// Trees of any depth are safe to copy, compare, write and destroy: none of
// those walks recurses on the machine stack.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::json {

class JsonValue;
class JsonObject;

// A list of values in order. Shared as `std::shared_ptr<const JsonArray>` once
// wrapped in a `JsonValue`.
using JsonArray = std::vector<JsonValue>;

class JsonValue {
 public:
  // The case number is the value's tag.
  enum class Kind : std::uint8_t { Null = 0, Bool = 1, Number = 2, String = 3, Array = 4, Object = 5 };

  // Null.
  JsonValue() noexcept = default;
  JsonValue(const JsonValue& other) noexcept { copy_from(other); }
  // A moved-from value is Null.
  JsonValue(JsonValue&& other) noexcept { adopt(other); }
  JsonValue& operator=(const JsonValue& other) noexcept {
    JsonValue copy(other);
    swap(copy);
    return *this;
  }
  JsonValue& operator=(JsonValue&& other) noexcept {
    if (this == &other) return *this;
    if (!holds_shared()) {
      // Nothing of ours can hold `other`.
      kind_ = Kind::Null;
      adopt(other);
      return *this;
    }
    JsonValue moved(std::move(other));
    reset();
    adopt(moved);
    return *this;
  }
  ~JsonValue() { reset(); }

  void swap(JsonValue& other) noexcept {
    JsonValue held(std::move(other));
    other.adopt(*this);
    adopt(held);
  }

  [[nodiscard]] static JsonValue null() noexcept { return JsonValue(); }
  [[nodiscard]] static JsonValue from_bool(bool value) noexcept;
  [[nodiscard]] static JsonValue from_number(double value) noexcept;
  // A Number value read from a text of integer form: digits with an optional
  // "-", no fraction and no exponent ("1", not "1.0" or "1e3").
  [[nodiscard]] static JsonValue from_integer_text(double value) noexcept;
  // A String value holding a copy of the borrowed text (UTF-8 expected).
  [[nodiscard]] static JsonValue from_str(std::string_view text);
  // A String value made from an owned text, which is released.
  [[nodiscard]] static JsonValue from_string(std::string text);
  // An Array value; the elements move into a new shared list, in order.
  [[nodiscard]] static JsonValue from_vec(JsonArray items);
  // An Object value; the members (in insertion order) move into a new shared object.
  [[nodiscard]] static JsonValue from_object(JsonObject object);
  // Wrap payloads that are already shared. A null pointer gives Null.
  [[nodiscard]] static JsonValue from_shared_text(std::shared_ptr<const std::string> text) noexcept;
  [[nodiscard]] static JsonValue from_shared_array(std::shared_ptr<const JsonArray> items) noexcept;
  [[nodiscard]] static JsonValue from_shared_object(std::shared_ptr<const JsonObject> object) noexcept;

  [[nodiscard]] Kind kind() const noexcept { return kind_; }
  [[nodiscard]] bool is_null() const noexcept { return kind() == Kind::Null; }
  [[nodiscard]] bool is_bool() const noexcept { return kind() == Kind::Bool; }
  [[nodiscard]] bool is_number() const noexcept { return kind() == Kind::Number; }
  [[nodiscard]] bool is_string() const noexcept { return kind() == Kind::String; }
  [[nodiscard]] bool is_array() const noexcept { return kind() == Kind::Array; }
  [[nodiscard]] bool is_object() const noexcept { return kind() == Kind::Object; }

  // Each accessor answers none (or null) when the value is of another case.
  [[nodiscard]] std::optional<bool> as_bool() const noexcept;
  [[nodiscard]] std::optional<double> as_number() const noexcept;
  // True only for a Number made by `from_integer_text` (the JSON reader makes
  // every number written in integer form that way). Equality ignores the mark.
  [[nodiscard]] bool has_integer_text() const noexcept;
  // The view lives as long as some value holds the text.
  [[nodiscard]] std::optional<std::string_view> as_str() const noexcept;
  [[nodiscard]] const JsonArray* as_array() const noexcept;
  [[nodiscard]] const JsonObject* as_object() const noexcept;
  [[nodiscard]] std::shared_ptr<const std::string> shared_text() const noexcept;
  [[nodiscard]] std::shared_ptr<const JsonArray> shared_array() const noexcept;
  [[nodiscard]] std::shared_ptr<const JsonObject> shared_object() const noexcept;

  // The member `key` of an Object value; null for a missing key and for every
  // value that is not an Object. The pointer lives as long as the object.
  [[nodiscard]] const JsonValue* get(std::string_view key) const noexcept;

  // Structural equality: same case, and equal booleans; numbers by IEEE
  // comparison (-0 equals 0, NaN equals nothing, so a tree holding NaN is
  // unequal to itself); texts byte for byte; arrays element by element in
  // order; objects of the same size whose every key is in the other with an
  // equal value, whatever the order of their members.
  [[nodiscard]] static bool eq(const JsonValue& a, const JsonValue& b);
  friend bool operator==(const JsonValue& a, const JsonValue& b) { return eq(a, b); }

 private:
  friend class JsonObject;

  // A number and whether its text had integer form; it fits in the space of
  // the shared pointers, so the mark costs no size.
  struct Number {
    double value;
    bool integer_text;
  };
  // The payload of the case `kind_` names; only that member is alive. A
  // hand-made union rather than a variant, and one shared pointer for the
  // three shared cases (it was made from a pointer to the case's type, whose
  // address it keeps): moving a value is then a copy of a few words, which is
  // most of the work of building and tearing down a tree.
  union Storage {
    Storage() noexcept {}
    ~Storage() {}
    bool flag;
    Number number;
    std::shared_ptr<const void> shared;
  };

  [[nodiscard]] bool holds_shared() const noexcept { return kind_ >= Kind::String; }

  template <class T>
  [[nodiscard]] const T* shared_as() const noexcept {
    return static_cast<const T*>(storage_.shared.get());
  }

  // Takes the payload of `source`, which becomes Null; this value holds
  // nothing alive (it is Null) when called.
  void adopt(JsonValue& source) noexcept {
    if (source.holds_shared()) {
      new (&storage_.shared) std::shared_ptr<const void>(std::move(source.storage_.shared));
      source.storage_.shared.~shared_ptr();
    } else {
      copy_plain(source);
    }
    kind_ = source.kind_;
    source.kind_ = Kind::Null;
  }

  // Shares the payload of `source`; this value is Null when called.
  void copy_from(const JsonValue& source) noexcept {
    if (source.holds_shared()) {
      new (&storage_.shared) std::shared_ptr<const void>(source.storage_.shared);
    } else {
      copy_plain(source);
    }
    kind_ = source.kind_;
  }

  // Copies the payload of a Null, a flag or a number. A Null's storage was
  // never written, so only the member its case holds is read.
  void copy_plain(const JsonValue& source) noexcept {
    if (source.kind_ == Kind::Number) {
      storage_.number = source.storage_.number;
    } else if (source.kind_ == Kind::Bool) {
      storage_.flag = source.storage_.flag;
    }
  }

  // Wraps a shared payload of case `kind`; `payload` is not null.
  static JsonValue from_shared(Kind kind, std::shared_ptr<const void> payload) noexcept {
    JsonValue out;
    new (&out.storage_.shared) std::shared_ptr<const void>(std::move(payload));
    out.kind_ = kind;
    return out;
  }

  // Drops the payload; the value is Null after.
  void reset() noexcept {
    if (kind_ >= Kind::Array) {
      release_container();
    } else if (kind_ == Kind::String) {
      storage_.shared.~shared_ptr();
      kind_ = Kind::Null;
    }
  }

  // Drops a container payload; the last reference of a deep tree is torn down
  // from a worklist instead of by recursion.
  void release_container() noexcept;

  Storage storage_;
  Kind kind_ = Kind::Null;
};

// One member of an object.
struct JsonMember {
  std::string key;
  JsonValue value;
};

// An insertion-ordered map from UTF-8 keys to values, keys unique. Lookup is
// by exact bytes through a seeded hash index (objects of a few members are
// searched directly, which is faster than hashing).
//
// Not thread-safe while being filled; once wrapped in a `JsonValue` it is
// shared read-only.
class JsonObject {
 public:
  JsonObject() = default;
  // Members in the given order; a key given again replaces the earlier value
  // in place.
  JsonObject(std::initializer_list<JsonMember> members);
  explicit JsonObject(std::vector<JsonMember> members);

  JsonObject(const JsonObject&) = default;
  JsonObject(JsonObject&&) noexcept = default;
  JsonObject& operator=(const JsonObject&) = default;
  JsonObject& operator=(JsonObject&&) noexcept = default;

  // Members moved out of `members` in their order, as by `insert` one by
  // one, with room made once; the span is left holding moved-from members.
  [[nodiscard]] static JsonObject from_members(std::span<JsonMember> members);

  // Adds a member at the end, or, when the key is present, replaces that
  // member's value where it stands.
  void insert(std::string key, JsonValue value);

  [[nodiscard]] const JsonValue* get(std::string_view key) const noexcept;
  [[nodiscard]] const JsonValue* get_by_string(const std::string& key) const noexcept {
    return get(std::string_view(key));
  }
  [[nodiscard]] bool contains_key(std::string_view key) const noexcept { return get(key) != nullptr; }

  // Takes the member out and answers its value; later members move up one
  // place. None when the key is absent.
  std::optional<JsonValue> remove(std::string_view key);

  void reserve(std::size_t count);
  [[nodiscard]] std::size_t size() const noexcept { return members_.size(); }
  [[nodiscard]] bool empty() const noexcept { return members_.empty(); }
  [[nodiscard]] const JsonMember& at_position(std::size_t position) const noexcept {
    return members_[position];
  }
  [[nodiscard]] std::vector<JsonMember>::const_iterator begin() const noexcept { return members_.begin(); }
  [[nodiscard]] std::vector<JsonMember>::const_iterator end() const noexcept { return members_.end(); }

  // The equality of `JsonValue::eq`: member order does not matter.
  [[nodiscard]] static bool eq(const JsonObject& a, const JsonObject& b);
  friend bool operator==(const JsonObject& a, const JsonObject& b) { return eq(a, b); }

 private:
  // Objects of at most this many members have no index.
  static constexpr std::size_t kLinearLimit = 8;

  [[nodiscard]] std::ptrdiff_t find(std::string_view key) const noexcept;
  [[nodiscard]] std::ptrdiff_t find_indexed(std::string_view key, std::uint64_t hash) const noexcept;
  void rebuild_index();
  void index_member(std::size_t position, std::uint64_t hash) noexcept;

  std::vector<JsonMember> members_;
  // Open addressing with linear probing: 0 is an empty slot, otherwise the
  // member's position plus one. Empty while the object is small.
  std::vector<std::uint32_t> index_;
};

// The seeded hash of the object index (seed drawn once per process).
[[nodiscard]] std::uint64_t key_hash(std::string_view key) noexcept;

inline JsonValue JsonValue::from_bool(bool value) noexcept {
  JsonValue out;
  out.storage_.flag = value;
  out.kind_ = Kind::Bool;
  return out;
}

inline JsonValue JsonValue::from_number(double value) noexcept {
  JsonValue out;
  out.storage_.number = Number{value, false};
  out.kind_ = Kind::Number;
  return out;
}

inline JsonValue JsonValue::from_integer_text(double value) noexcept {
  JsonValue out;
  out.storage_.number = Number{value, true};
  out.kind_ = Kind::Number;
  return out;
}

inline std::optional<bool> JsonValue::as_bool() const noexcept {
  if (kind_ == Kind::Bool) return storage_.flag;
  return std::nullopt;
}

inline std::optional<double> JsonValue::as_number() const noexcept {
  if (kind_ == Kind::Number) return storage_.number.value;
  return std::nullopt;
}

inline bool JsonValue::has_integer_text() const noexcept {
  return kind_ == Kind::Number && storage_.number.integer_text;
}

inline std::optional<std::string_view> JsonValue::as_str() const noexcept {
  if (kind_ == Kind::String) return std::string_view(*shared_as<std::string>());
  return std::nullopt;
}

inline const JsonArray* JsonValue::as_array() const noexcept {
  if (kind_ == Kind::Array) return shared_as<JsonArray>();
  return nullptr;
}

inline const JsonObject* JsonValue::as_object() const noexcept {
  if (kind_ == Kind::Object) return shared_as<JsonObject>();
  return nullptr;
}

inline const JsonValue* JsonValue::get(std::string_view key) const noexcept {
  const JsonObject* object = as_object();
  return object ? object->get(key) : nullptr;
}

}  // namespace tavrin::json
