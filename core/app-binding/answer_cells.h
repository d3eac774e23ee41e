#pragma once

// Answer cells: how the OS side answers a request of the core once. The core
// keeps a watcher of the cell and waits on it; the OS side holds the cell and
// answers it. The first answer stands; later ones are dropped without waking
// anyone. Abandoning (the core stops, the request is given up) records the
// abandoned outcome 2 over whatever the cell held, unless it holds 2 already.
// Dropping the cell closes it, and every watcher wakes with the channel
// closed.
//
// Any thread answers; watchers wait on the core's async runtime.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "core/runtime/watch.h"

namespace tavrin::app_binding {

// An outcome cell: 255 unanswered, any other byte the request's outcome.
class OutcomeCell {
 public:
  static constexpr std::uint8_t kUnanswered = 255;
  static constexpr std::uint8_t kAbandoned = 2;

  OutcomeCell() : sender_(kUnanswered) {}
  [[nodiscard]] runtime::WatchReceiver<std::uint8_t> watch() const { return sender_.subscribe(); }
  void answer(std::uint8_t code) {
    sender_.send_if_modified([code](std::uint8_t& value) {
      if (value != kUnanswered) return false;
      value = code;
      return true;
    });
  }
  void abandon() {
    sender_.send_if_modified([](std::uint8_t& value) {
      if (value == kAbandoned) return false;
      value = kAbandoned;
      return true;
    });
  }

 private:
  runtime::WatchSender<std::uint8_t> sender_;
};

// A text cell's value: unanswered, the first or the second text-less
// outcome, or a text.
struct TextAnswer {
  struct Unanswered {
    friend bool operator==(Unanswered, Unanswered) = default;
  };
  struct First {
    friend bool operator==(First, First) = default;
  };
  struct Second {
    friend bool operator==(Second, Second) = default;
  };
  std::variant<Unanswered, First, Second, std::string> value;
  friend bool operator==(const TextAnswer&, const TextAnswer&) = default;
};

// The OS side's port to a text cell, its three operations in order.
class TextCellPort {
 public:
  virtual ~TextCellPort() = default;
  virtual void answer_first() = 0;
  virtual void answer_second() = 0;
  virtual void answer_text(std::string text) = 0;
};

class TextCell final : public TextCellPort {
 public:
  TextCell() : sender_(TextAnswer{}) {}
  [[nodiscard]] runtime::WatchReceiver<TextAnswer> watch() const { return sender_.subscribe(); }
  void answer_first() override { answer(TextAnswer{TextAnswer::First{}}); }
  void answer_second() override { answer(TextAnswer{TextAnswer::Second{}}); }
  void answer_text(std::string text) override { answer(TextAnswer{std::move(text)}); }

 private:
  void answer(TextAnswer given) {
    sender_.send_if_modified([&given](TextAnswer& value) {
      if (!std::holds_alternative<TextAnswer::Unanswered>(value.value)) return false;
      value = std::move(given);
      return true;
    });
  }
  runtime::WatchSender<TextAnswer> sender_;
};

// A result cell: unanswered (none), or the request's result.
template <class Result>
class ResultCell {
 public:
  ResultCell() : sender_(std::nullopt) {}
  [[nodiscard]] runtime::WatchReceiver<std::optional<Result>> watch() const { return sender_.subscribe(); }
  void answer_result(Result result) {
    sender_.send_if_modified([&result](std::optional<Result>& value) {
      if (value) return false;
      value = std::move(result);
      return true;
    });
  }

 private:
  runtime::WatchSender<std::optional<Result>> sender_;
};

}  // namespace tavrin::app_binding
