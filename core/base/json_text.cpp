#include "core/base/json_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <ostream>
#include <system_error>
#include <utility>
#include <vector>

#include "core/base/ascii.h"
#include "core/base/panic.h"

namespace tavrin::json {

namespace {

// Fault reasons, word for word: callers and stored diagnostics match on them.
constexpr const char* kEofList = "EOF while parsing a list";
constexpr const char* kEofObject = "EOF while parsing an object";
constexpr const char* kEofString = "EOF while parsing a string";
constexpr const char* kEofValue = "EOF while parsing a value";
constexpr const char* kExpectedColon = "expected `:`";
constexpr const char* kExpectedListEnd = "expected `,` or `]`";
constexpr const char* kExpectedObjectEnd = "expected `,` or `}`";
constexpr const char* kExpectedIdent = "expected ident";
constexpr const char* kExpectedValue = "expected value";
constexpr const char* kInvalidEscape = "invalid escape";
constexpr const char* kInvalidNumber = "invalid number";
constexpr const char* kOutOfRange = "number out of range";
constexpr const char* kInvalidUnicode = "invalid unicode code point";
constexpr const char* kControlCharacter =
    "control character (\\u0000-\\u001F) found while parsing a string";
constexpr const char* kKeyNotString = "key must be a string";
constexpr const char* kLoneLeadingSurrogate = "lone leading surrogate in hex escape";
constexpr const char* kTrailingComma = "trailing comma";
constexpr const char* kTrailingCharacters = "trailing characters";
constexpr const char* kUnexpectedEndOfHexEscape = "unexpected end of hex escape";
constexpr const char* kRecursionLimit = "recursion limit exceeded";

// Bytes a string scan passes over without a second look: printable ASCII
// other than the quote and the backslash.
constexpr std::array<bool, 256> kPlainStringByte = [] {
  std::array<bool, 256> table{};
  for (int b = 0x20; b < 0x80; ++b) table[b] = b != '"' && b != '\\';
  return table;
}();

constexpr std::array<bool, 256> kWhitespace = [] {
  std::array<bool, 256> table{};
  table[' '] = table['\t'] = table['\n'] = table['\r'] = true;
  return table;
}();

// True when all eight bytes of `word` are plain string bytes. Each term sets
// a byte's high bit for a byte below 0x20, a quote, a backslash or a byte
// from 0x80 up; a borrow may also set it in a byte above a true hit, which
// only sends the word to the byte-by-byte path.
inline bool word_is_plain_text(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  const std::uint64_t below_space = word - kOnes * 0x20;
  const std::uint64_t quote = (word ^ (kOnes * '"')) - kOnes;
  const std::uint64_t backslash = (word ^ (kOnes * '\\')) - kOnes;
  return ((below_space | quote | backslash | word) & kHighs) == 0;
}

inline unsigned char byte_at(const char* p) { return static_cast<unsigned char>(*p); }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

void append_utf8(std::string& out, std::uint32_t code_point) {
  if (code_point < 0x80) {
    out.push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else if (code_point < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  }
}

// The reader's working memory, kept per thread between reads so that a read
// does not grow fresh stacks every time. Empty between reads.
struct ReaderStacks {
  std::string scratch;
  std::vector<JsonValue> values;
  std::vector<JsonMember> members;
};

// A recursive-descent reader. Recursion is bounded by the nesting limit, so
// the stack stays small whatever the input. Each step answers false after
// recording the fault; the first fault ends the read.
class Reader {
 public:
  Reader(const char* data, std::size_t size, ReaderStacks& stacks)
      : begin_(data),
        cur_(data),
        end_(data + size),
        scratch_(stacks.scratch),
        values_(stacks.values),
        members_(stacks.members) {}

  Expected<JsonValue, JsonParseError> run() {
    JsonValue value;
    if (!read_value(value)) return tl::unexpected(fault());
    skip_whitespace();
    if (cur_ != end_) {
      fail_at(cur_, kTrailingCharacters);
      return tl::unexpected(fault());
    }
    return value;
  }

 private:
  // The fault position lies just after the offending byte.
  bool fail_at(const char* byte, const char* reason) {
    fault_reason_ = reason;
    fault_end_ = byte + 1;
    return false;
  }

  bool fail_at_end(const char* reason) {
    fault_reason_ = reason;
    fault_end_ = end_;
    return false;
  }

  JsonParseError fault() const {
    std::size_t line = 1;
    const char* line_start = begin_;
    for (const char* p = begin_; p < fault_end_; ++p) {
      if (*p == '\n') {
        ++line;
        line_start = p + 1;
      }
    }
    const auto column = static_cast<std::size_t>(fault_end_ - line_start);
    std::string message = fault_reason_;
    message += " at line ";
    message += std::to_string(line);
    message += " column ";
    message += std::to_string(column);
    return JsonParseError{std::move(message)};
  }

  void skip_whitespace() {
    while (cur_ != end_ && kWhitespace[byte_at(cur_)]) ++cur_;
  }

  bool read_value(JsonValue& out) {
    skip_whitespace();
    if (cur_ == end_) return fail_at_end(kEofValue);
    switch (*cur_) {
      case '"': {
        ++cur_;
        std::string_view text;
        if (!read_string(text)) return false;
        out = JsonValue::from_str(text);
        return true;
      }
      case '[':
        return read_array(out);
      case '{':
        return read_object(out);
      case 't':
        if (!read_word("true")) return false;
        out = JsonValue::from_bool(true);
        return true;
      case 'f':
        if (!read_word("false")) return false;
        out = JsonValue::from_bool(false);
        return true;
      case 'n':
        if (!read_word("null")) return false;
        out = JsonValue();
        return true;
      case '-':
      case '0':
      case '1':
      case '2':
      case '3':
      case '4':
      case '5':
      case '6':
      case '7':
      case '8':
      case '9':
        return read_number(out);
      default:
        return fail_at(cur_, kExpectedValue);
    }
  }

  // The first letter has been seen.
  bool read_word(std::string_view word) {
    ++cur_;
    for (std::size_t i = 1; i < word.size(); ++i) {
      if (cur_ == end_) return fail_at_end(kEofValue);
      if (*cur_ != word[i]) return fail_at(cur_, kExpectedIdent);
      ++cur_;
    }
    return true;
  }

  bool enter(const char* opening) {
    if (depth_ == kMaxNesting) return fail_at(opening, kRecursionLimit);
    ++depth_;
    return true;
  }

  // The elements of an array are read onto `values_` and its members onto
  // `members_`, stacks shared by every level, and moved into the container
  // at its end: each container is made once at its final size.
  bool read_array(JsonValue& out) {
    if (!enter(cur_)) return false;
    ++cur_;
    skip_whitespace();
    if (cur_ == end_) return fail_at_end(kEofList);
    if (*cur_ == ']') {
      ++cur_;
      --depth_;
      out = JsonValue::from_vec(JsonArray());
      return true;
    }
    const std::size_t base = values_.size();
    while (true) {
      // Read into a local: a nested container grows the stack.
      JsonValue item;
      if (!read_value(item)) return false;
      values_.push_back(std::move(item));
      skip_whitespace();
      if (cur_ == end_) return fail_at_end(kEofList);
      if (*cur_ == ',') {
        ++cur_;
        skip_whitespace();
        if (cur_ != end_ && *cur_ == ']') return fail_at(cur_, kTrailingComma);
        continue;
      }
      if (*cur_ == ']') break;
      return fail_at(cur_, kExpectedListEnd);
    }
    ++cur_;
    --depth_;
    const auto first = values_.begin() + static_cast<std::ptrdiff_t>(base);
    JsonArray items(std::make_move_iterator(first), std::make_move_iterator(values_.end()));
    values_.erase(first, values_.end());
    out = JsonValue::from_vec(std::move(items));
    return true;
  }

  bool read_object(JsonValue& out) {
    if (!enter(cur_)) return false;
    ++cur_;
    skip_whitespace();
    if (cur_ == end_) return fail_at_end(kEofObject);
    if (*cur_ == '}') {
      ++cur_;
      --depth_;
      out = JsonValue::from_object(JsonObject());
      return true;
    }
    const std::size_t base = members_.size();
    while (true) {
      // After `{` or `,` and whitespace.
      if (*cur_ != '"') return fail_at(cur_, kKeyNotString);
      ++cur_;
      std::string_view key_text;
      if (!read_string(key_text)) return false;
      std::string key(key_text);
      skip_whitespace();
      if (cur_ == end_) return fail_at_end(kEofObject);
      if (*cur_ != ':') return fail_at(cur_, kExpectedColon);
      ++cur_;
      JsonValue value;
      if (!read_value(value)) return false;
      members_.push_back(JsonMember{std::move(key), std::move(value)});
      skip_whitespace();
      if (cur_ == end_) return fail_at_end(kEofObject);
      if (*cur_ == ',') {
        ++cur_;
        skip_whitespace();
        if (cur_ == end_) return fail_at_end(kEofValue);
        if (*cur_ == '}') return fail_at(cur_, kTrailingComma);
        continue;
      }
      if (*cur_ == '}') break;
      return fail_at(cur_, kExpectedObjectEnd);
    }
    ++cur_;
    --depth_;
    JsonObject object =
        JsonObject::from_members(std::span<JsonMember>(members_.data() + base, members_.size() - base));
    members_.erase(members_.begin() + static_cast<std::ptrdiff_t>(base), members_.end());
    out = JsonValue::from_object(std::move(object));
    return true;
  }

  // The opening quote has been read. On success `text` views the decoded
  // text: the input itself when the string has no escapes, else the scratch
  // buffer, which the next string read reuses.
  bool read_string(std::string_view& text) {
    const char* run = cur_;
    bool escaped = false;
    while (true) {
      while (end_ - cur_ >= 8) {
        std::uint64_t word;
        std::memcpy(&word, cur_, 8);
        if (!word_is_plain_text(word)) break;
        cur_ += 8;
      }
      while (cur_ != end_ && kPlainStringByte[byte_at(cur_)]) ++cur_;
      if (cur_ == end_) return fail_at_end(kEofString);
      const unsigned char c = byte_at(cur_);
      if (c >= 0x80) {
        if (!skip_utf8_sequence()) return false;
        continue;
      }
      if (c == '"') {
        if (escaped) {
          scratch_.append(run, cur_);
          text = scratch_;
        } else {
          text = std::string_view(run, static_cast<std::size_t>(cur_ - run));
        }
        ++cur_;
        return true;
      }
      if (c < 0x20) return fail_at(cur_, kControlCharacter);
      // A backslash.
      if (!escaped) {
        scratch_.clear();
        escaped = true;
      }
      scratch_.append(run, cur_);
      ++cur_;
      if (!read_escape()) return false;
      run = cur_;
    }
  }

  // Checks one UTF-8 sequence whose lead byte is at `cur_` (>= 0x80): the
  // shortest form only, no surrogates, nothing above U+10FFFF. A fault points
  // at the lead byte, the first byte that is not valid text.
  bool skip_utf8_sequence() {
    const unsigned char lead = byte_at(cur_);
    int continuation = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      continuation = 1;
    } else if (lead == 0xE0) {
      continuation = 2;
      low = 0xA0;
    } else if (lead == 0xED) {
      continuation = 2;
      high = 0x9F;
    } else if (lead >= 0xE1 && lead <= 0xEF) {
      continuation = 2;
    } else if (lead == 0xF0) {
      continuation = 3;
      low = 0x90;
    } else if (lead >= 0xF1 && lead <= 0xF3) {
      continuation = 3;
    } else if (lead == 0xF4) {
      continuation = 3;
      high = 0x8F;
    } else {
      return fail_at(cur_, kInvalidUnicode);
    }
    for (int i = 1; i <= continuation; ++i) {
      if (cur_ + i == end_) return fail_at_end(kEofString);
      const unsigned char next = byte_at(cur_ + i);
      if (next < low || next > high) return fail_at(cur_, kInvalidUnicode);
      low = 0x80;
      high = 0xBF;
    }
    cur_ += continuation + 1;
    return true;
  }

  // After the backslash.
  bool read_escape() {
    if (cur_ == end_) return fail_at_end(kEofString);
    char decoded;
    switch (*cur_) {
      case '"':
        decoded = '"';
        break;
      case '\\':
        decoded = '\\';
        break;
      case '/':
        decoded = '/';
        break;
      case 'b':
        decoded = '\b';
        break;
      case 'f':
        decoded = '\f';
        break;
      case 'n':
        decoded = '\n';
        break;
      case 'r':
        decoded = '\r';
        break;
      case 't':
        decoded = '\t';
        break;
      case 'u':
        ++cur_;
        return read_unicode_escape();
      default:
        return fail_at(cur_, kInvalidEscape);
    }
    scratch_.push_back(decoded);
    ++cur_;
    return true;
  }

  bool read_hex4(std::uint32_t& value) {
    value = 0;
    for (int i = 0; i < 4; ++i) {
      if (cur_ == end_) return fail_at_end(kEofString);
      const int digit = ascii::hex_value(*cur_);
      if (digit < 0) return fail_at(cur_, kInvalidEscape);
      value = value * 16 + static_cast<std::uint32_t>(digit);
      ++cur_;
    }
    return true;
  }

  // After `\u`. The text never holds a lone surrogate.
  bool read_unicode_escape() {
    std::uint32_t code_point;
    if (!read_hex4(code_point)) return false;
    if (code_point >= 0xDC00 && code_point <= 0xDFFF) {
      return fail_at(cur_ - 1, kLoneLeadingSurrogate);
    }
    if (code_point >= 0xD800 && code_point <= 0xDBFF) {
      if (cur_ == end_) return fail_at_end(kEofString);
      if (*cur_ != '\\') return fail_at(cur_, kUnexpectedEndOfHexEscape);
      ++cur_;
      if (cur_ == end_) return fail_at_end(kEofString);
      if (*cur_ != 'u') return fail_at(cur_, kUnexpectedEndOfHexEscape);
      ++cur_;
      std::uint32_t trailing;
      if (!read_hex4(trailing)) return false;
      if (trailing < 0xDC00 || trailing > 0xDFFF) return fail_at(cur_ - 1, kLoneLeadingSurrogate);
      code_point = 0x10000 + ((code_point - 0xD800) << 10) + (trailing - 0xDC00);
    }
    append_utf8(scratch_, code_point);
    return true;
  }

  bool read_digits_after_mark() {
    if (cur_ == end_) return fail_at_end(kEofValue);
    if (!is_digit(*cur_)) return fail_at(cur_, kInvalidNumber);
    while (cur_ != end_ && is_digit(*cur_)) ++cur_;
    return true;
  }

  bool read_number(JsonValue& out) {
    const char* start = cur_;
    const bool negative = *cur_ == '-';
    if (negative) {
      ++cur_;
      if (cur_ == end_) return fail_at_end(kEofValue);
    }
    const char* integer_begin = cur_;
    if (*cur_ == '0') {
      ++cur_;
      if (cur_ != end_ && is_digit(*cur_)) return fail_at(cur_, kInvalidNumber);
    } else if (is_digit(*cur_)) {
      while (cur_ != end_ && is_digit(*cur_)) ++cur_;
    } else {
      return fail_at(cur_, kInvalidNumber);
    }
    const char* integer_end = cur_;

    const char* fraction_begin = nullptr;
    const char* fraction_end = nullptr;
    if (cur_ != end_ && *cur_ == '.') {
      ++cur_;
      fraction_begin = cur_;
      if (!read_digits_after_mark()) return false;
      fraction_end = cur_;
    }

    bool has_exponent = false;
    bool exponent_negative = false;
    bool exponent_overflow = false;
    std::int64_t exponent = 0;
    if (cur_ != end_ && (*cur_ == 'e' || *cur_ == 'E')) {
      has_exponent = true;
      ++cur_;
      if (cur_ != end_ && (*cur_ == '+' || *cur_ == '-')) {
        exponent_negative = *cur_ == '-';
        ++cur_;
      }
      const char* digits = cur_;
      if (!read_digits_after_mark()) return false;
      for (const char* p = digits; p != cur_ && !exponent_overflow; ++p) {
        exponent = exponent * 10 + (*p - '0');
        exponent_overflow = exponent > 0x7fffffff;
      }
      if (exponent_negative) exponent = -exponent;
    }
    const char* last = cur_ - 1;

    // Integers of up to 19 digits fit 64 bits exactly; the conversion to a
    // double then rounds to nearest, ties to even.
    if (fraction_begin == nullptr && !has_exponent && integer_end - integer_begin <= 19) {
      std::uint64_t magnitude = 0;
      for (const char* p = integer_begin; p != integer_end; ++p) {
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(*p - '0');
      }
      const double value = static_cast<double>(magnitude);
      out = JsonValue::from_integer_text(negative ? -value : value);
      return true;
    }
    const bool integer_text = fraction_begin == nullptr && !has_exponent;

    // The decimal exponent of the first significant digit, when there is one.
    const char* first_significant = integer_begin;
    while (first_significant != integer_end && *first_significant == '0') ++first_significant;
    std::int64_t leading_exponent = 0;
    bool zero = false;
    if (first_significant != integer_end) {
      leading_exponent = (integer_end - first_significant) - 1;
    } else {
      const char* p = fraction_begin;
      if (p != nullptr) {
        while (p != fraction_end && *p == '0') ++p;
      }
      if (p == nullptr || p == fraction_end) {
        zero = true;
      } else {
        leading_exponent = -(p - fraction_begin) - 1;
      }
    }
    const double signed_zero = negative ? -0.0 : 0.0;
    if (zero) {
      out = JsonValue::from_number(signed_zero);
      return true;
    }
    if (exponent_overflow) {
      if (!exponent_negative) return fail_at(last, kOutOfRange);
      out = JsonValue::from_number(signed_zero);
      return true;
    }
    // Correctly rounded for any number of digits.
    double value = 0;
    const auto [end, error] = std::from_chars(start, cur_, value);
    if (error == std::errc()) {
      TAVRIN_CHECK(end == cur_);
      out = integer_text ? JsonValue::from_integer_text(value) : JsonValue::from_number(value);
      return true;
    }
    TAVRIN_CHECK(error == std::errc::result_out_of_range);
    // Out of range is either beyond the largest double or below the
    // smallest: the decimal exponent tells which.
    if (leading_exponent + exponent >= 0) return fail_at(last, kOutOfRange);
    out = JsonValue::from_number(signed_zero);
    return true;
  }

  const char* begin_;
  const char* cur_;
  const char* end_;
  int depth_ = 0;
  std::string& scratch_;
  std::vector<JsonValue>& values_;
  std::vector<JsonMember>& members_;
  const char* fault_reason_ = "";
  const char* fault_end_ = nullptr;
};

// Bytes written as an escape.
constexpr std::array<bool, 256> kEscapedByte = [] {
  std::array<bool, 256> table{};
  for (int b = 0; b < 0x20; ++b) table[b] = true;
  table['"'] = table['\\'] = true;
  return table;
}();

// True when one of the eight bytes of `word` is below 0x20, a quote or a
// backslash: the usual test for a zero byte, applied to the word itself and
// to its exclusive or with each byte sought.
inline bool word_has_escaped_byte(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  const std::uint64_t below_space = (word - kOnes * 0x20) & ~word;
  const std::uint64_t quote = word ^ (kOnes * '"');
  const std::uint64_t backslash = word ^ (kOnes * '\\');
  const std::uint64_t quote_zero = (quote - kOnes) & ~quote;
  const std::uint64_t backslash_zero = (backslash - kOnes) & ~backslash;
  return ((below_space | quote_zero | backslash_zero) & kHighs) != 0;
}

// The writer's output: a growing byte buffer written through a raw cursor,
// which costs one comparison per append instead of the string's bookkeeping
// (and its terminating zero) on every byte.
class TextBuffer {
 public:
  TextBuffer() = default;
  TextBuffer(const TextBuffer&) = delete;
  TextBuffer& operator=(const TextBuffer&) = delete;

  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] std::size_t capacity() const { return capacity_; }
  [[nodiscard]] const char* data() const { return data_.get(); }
  void clear() { size_ = 0; }
  // Gives the memory back.
  void release() {
    data_.reset();
    size_ = 0;
    capacity_ = 0;
  }

  // Room for `count` more bytes at `cursor()`.
  char* room(std::size_t count) {
    if (capacity_ - size_ < count) grow(count);
    return data_.get() + size_;
  }
  void advance(std::size_t count) { size_ += count; }

  void push_back(char c) {
    *room(1) = c;
    ++size_;
  }
  void append(const char* bytes, std::size_t count) {
    std::memcpy(room(count), bytes, count);
    size_ += count;
  }
  void append(const char* first, const char* last) { append(first, static_cast<std::size_t>(last - first)); }
  void append(std::string_view text) { append(text.data(), text.size()); }
  void append(std::size_t count, char c) {
    std::memset(room(count), c, count);
    size_ += count;
  }

 private:
  void grow(std::size_t count) {
    const std::size_t wanted = std::max({size_ + count, capacity_ * 2, std::size_t{256}});
    std::unique_ptr<char[]> bigger(new char[wanted]);
    if (size_ > 0) std::memcpy(bigger.get(), data_.get(), size_);
    data_ = std::move(bigger);
    capacity_ = wanted;
  }

  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

class Writer {
 public:
  explicit Writer(TextBuffer& out) : out_(out) {}

  void write(const JsonValue& root) {
    write_value(root);
    while (!stack_.empty()) {
      // The scalars of one container are written in one go; a nested
      // container grows the stack, after which `frame` is not used again.
      Frame& frame = stack_.back();
      bool descended = false;
      if (frame.items != nullptr) {
        const JsonArray& items = *frame.items;
        while (frame.next < items.size()) {
          if (frame.next > 0) out_.push_back(',');
          const JsonValue& item = items[frame.next++];
          if (write_value(item)) {
            descended = true;
            break;
          }
        }
        if (descended) continue;
        out_.push_back(']');
      } else {
        const JsonObject& object = *frame.object;
        while (frame.next < object.size()) {
          const JsonMember& member = object.at_position(frame.next);
          write_key(member.key, frame.next > 0);
          ++frame.next;
          if (write_value(member.value)) {
            descended = true;
            break;
          }
        }
        if (descended) continue;
        out_.push_back('}');
      }
      stack_.pop_back();
    }
  }

 private:
  struct Frame {
    const JsonArray* items;
    const JsonObject* object;
    std::size_t next;
  };

  // Scalars are written at once; a non-empty container is opened and pushed,
  // and the answer is true.
  bool write_value(const JsonValue& value) {
    switch (value.kind()) {
      case JsonValue::Kind::Null:
        out_.append("null");
        return false;
      case JsonValue::Kind::Bool:
        out_.append(*value.as_bool() ? "true" : "false");
        return false;
      case JsonValue::Kind::Number:
        write_number(*value.as_number());
        return false;
      case JsonValue::Kind::String:
        write_string(*value.as_str());
        return false;
      case JsonValue::Kind::Array: {
        const JsonArray* items = value.as_array();
        if (items->empty()) {
          out_.append("[]");
          return false;
        }
        out_.push_back('[');
        stack_.push_back(Frame{items, nullptr, 0});
        return true;
      }
      case JsonValue::Kind::Object: {
        const JsonObject* object = value.as_object();
        if (object->empty()) {
          out_.append("{}");
          return false;
        }
        out_.push_back('{');
        stack_.push_back(Frame{nullptr, object, 0});
        return true;
      }
    }
    return false;
  }

  void write_number(double x) {
    if (!std::isfinite(x)) {
      out_.append("null");
      return;
    }
    char buffer[40];
    // Below 2^53 in magnitude the conversion to an integer is exact for
    // integral values, and cheaper than a call to trunc.
    if (std::fabs(x) < 9007199254740992.0 && static_cast<double>(static_cast<std::int64_t>(x)) == x) {
      // Negative zero converts to the integer 0. At most 17 characters.
      char* const at = out_.room(24);
      const auto [end, error] = std::to_chars(at, at + 24, static_cast<std::int64_t>(x));
      out_.advance(static_cast<std::size_t>(end - at));
      return;
    }
    // A fraction whose shortest digits have a decimal exponent of -5..15 is
    // written plainly: exactly when its magnitude is at least the double
    // nearest 1e-5 (whose own digits are "1e-05"), as the intervals that
    // round to neighbouring doubles are ordered like the doubles. Below 2^53
    // only fractions come here, and the fixed form of the shortest digits is
    // the text.
    const double magnitude = std::fabs(x);
    if (magnitude >= 1e-5 && magnitude < 9007199254740992.0) {
      char* const at = out_.room(sizeof buffer);
      const auto [end, error] = std::to_chars(at, at + sizeof buffer, x, std::chars_format::fixed);
      TAVRIN_CHECK(error == std::errc());
      out_.advance(static_cast<std::size_t>(end - at));
      return;
    }
    // Shortest digits that read back to x, the nearest when several are as
    // short: "d[.ddd]e±XX".
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::scientific);
    TAVRIN_CHECK(error == std::errc());
    const char* p = buffer;
    if (*p == '-') {
      out_.push_back('-');
      ++p;
    }
    char digits[20];
    std::size_t count = 0;
    for (; *p != 'e'; ++p) {
      if (*p != '.') digits[count++] = *p;
    }
    ++p;
    const bool exponent_negative = *p == '-';
    ++p;
    int exponent = 0;
    for (; p != end; ++p) exponent = exponent * 10 + (*p - '0');
    if (exponent_negative) exponent = -exponent;

    if (exponent < -5 || exponent > 15) {
      out_.push_back(digits[0]);
      if (count > 1) {
        out_.push_back('.');
        out_.append(digits + 1, count - 1);
      }
      out_.push_back('e');
      out_.push_back(exponent_negative ? '-' : '+');
      const int magnitude = exponent_negative ? -exponent : exponent;
      const auto [exponent_end, exponent_error] =
          std::to_chars(buffer, buffer + sizeof buffer, magnitude);
      out_.append(buffer, exponent_end);
    } else if (exponent < 0) {
      out_.append("0.");
      out_.append(static_cast<std::size_t>(-exponent - 1), '0');
      out_.append(digits, count);
    } else {
      const auto whole = static_cast<std::size_t>(exponent) + 1;
      if (count > whole) {
        out_.append(digits, whole);
        out_.push_back('.');
        out_.append(digits + whole, count - whole);
      } else {
        // Integral, which only happens from 2^53 up.
        out_.append(digits, count);
        out_.append(whole - count, '0');
        out_.append(".0");
      }
    }
  }

  // The first byte of [p, end) that needs an escape, or `end`.
  static const char* find_escaped_byte(const char* p, const char* end) {
    // Eight bytes at a time while none of them needs an escape.
    while (end - p >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, 8);
      if (word_has_escaped_byte(word)) break;
      p += 8;
    }
    while (p != end && !kEscapedByte[byte_at(p)]) ++p;
    return p;
  }

  // A member's key with its colon, after a comma unless it is the first.
  void write_key(std::string_view key, bool comma) {
    const char* const end = key.data() + key.size();
    if (find_escaped_byte(key.data(), end) != end) {
      if (comma) out_.push_back(',');
      write_string(key);
      out_.push_back(':');
      return;
    }
    char* at = out_.room(key.size() + 4);
    char* const start = at;
    if (comma) *at++ = ',';
    *at++ = '"';
    std::memcpy(at, key.data(), key.size());
    at += key.size();
    *at++ = '"';
    *at++ = ':';
    out_.advance(static_cast<std::size_t>(at - start));
  }

  void write_string(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    const char* run = text.data();
    const char* const end = text.data() + text.size();
    const char* p = find_escaped_byte(run, end);
    if (p == end) {
      // Nothing to escape: one copy between the quotes.
      char* const at = out_.room(text.size() + 2);
      at[0] = '"';
      std::memcpy(at + 1, text.data(), text.size());
      at[text.size() + 1] = '"';
      out_.advance(text.size() + 2);
      return;
    }
    out_.push_back('"');
    while (p != end) {
      const unsigned char c = byte_at(p);
      out_.append(run, p);
      ++p;
      run = p;
      switch (c) {
        case '"':
          out_.append("\\\"", 2);
          break;
        case '\\':
          out_.append("\\\\", 2);
          break;
        case '\b':
          out_.append("\\b", 2);
          break;
        case '\t':
          out_.append("\\t", 2);
          break;
        case '\n':
          out_.append("\\n", 2);
          break;
        case '\f':
          out_.append("\\f", 2);
          break;
        case '\r':
          out_.append("\\r", 2);
          break;
        default: {
          const char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
          out_.append(escape, sizeof escape);
        }
      }
      p = find_escaped_byte(p, end);
    }
    out_.append(run, end);
    out_.push_back('"');
  }

  TextBuffer& out_;
  std::vector<Frame> stack_;
};

}  // namespace

std::string JsonParseError::debug_text() const {
  std::string text = "JsonParseError { message: \"";
  for (const char c : message) {
    switch (c) {
      case '"':
        text += "\\\"";
        break;
      case '\\':
        text += "\\\\";
        break;
      case '\n':
        text += "\\n";
        break;
      case '\r':
        text += "\\r";
        break;
      case '\t':
        text += "\\t";
        break;
      default:
        text.push_back(c);
    }
  }
  text += "\" }";
  return text;
}

std::ostream& operator<<(std::ostream& out, const JsonParseError& error) {
  return out << error.debug_text();
}

namespace {

Expected<JsonValue, JsonParseError> read_json_text(const char* data, std::size_t size) {
  // Stacks grown past these sizes by one large document are given back
  // after it.
  constexpr std::size_t kKeptEntries = 4096;
  constexpr std::size_t kKeptScratch = 1 << 16;
  thread_local ReaderStacks stacks;
  auto result = Reader(data, size, stacks).run();
  // A failed read leaves its partial values behind.
  stacks.values.clear();
  stacks.members.clear();
  if (stacks.values.capacity() > kKeptEntries) std::vector<JsonValue>().swap(stacks.values);
  if (stacks.members.capacity() > kKeptEntries) std::vector<JsonMember>().swap(stacks.members);
  if (stacks.scratch.capacity() > kKeptScratch) std::string().swap(stacks.scratch);
  return result;
}

}  // namespace

Expected<JsonValue, JsonParseError> parse(std::string_view bytes) {
  return read_json_text(bytes.data(), bytes.size());
}

Expected<JsonValue, JsonParseError> parse(std::span<const std::uint8_t> bytes) {
  return read_json_text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::string to_text(const JsonValue& value) {
  // The text is built in a buffer kept per thread and then copied out at its
  // exact size: growing a fresh buffer by doubling for every large text
  // costs far more (each doubling copies, and large blocks go back to the
  // system and fault in again) than one copy. A buffer grown past
  // kKeptBufferLimit is released after use.
  constexpr std::size_t kKeptBufferLimit = std::size_t{1} << 20;
  thread_local TextBuffer buffer;
  // Growth of the output buffer is the only way writing can fail, and only
  // when memory is exhausted; that ends the process instead of giving a
  // half-written text.
  try {
    buffer.clear();
    Writer(buffer).write(value);
    std::string text(buffer.data() == nullptr ? "" : buffer.data(), buffer.size());
    if (buffer.capacity() > kKeptBufferLimit) buffer.release();
    return text;
  } catch (const std::bad_alloc&) {
    buffer.release();
    base::panic("a JSON value tree serializes to text");
  }
}

}  // namespace tavrin::json
