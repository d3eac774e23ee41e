#pragma once

// Thin adapters through which the backend client reaches the OS ports:
// each holds one shared handle to its port and keeps no other state; any task
// of the core's runtime may call it. The proxy routes and the trusted roots
// are the ports themselves (the client takes `ProxyPort` and `OsRootsPort`
// as they are).

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/app-binding/app_core/os_ports.h"
#include "core/base/expected.h"
#include "core/runtime/async.h"

namespace tavrin::app_binding {

// How a browser sign-in ended, as the backend client sees it.
struct BrowserSignInEnd {
  enum class Kind : std::uint8_t { returned, closed, failed };
  Kind kind = Kind::failed;
  std::string url;  // the callback link, for `returned`
  friend bool operator==(const BrowserSignInEnd&, const BrowserSignInEnd&) = default;
};

class BrowserSignInAdapter {
 public:
  explicit BrowserSignInAdapter(std::shared_ptr<app_core::WebAuthenticationPort> port) : port_(std::move(port)) {}
  // Opens the sign-in address with the callback link's scheme and waits for
  // the session's end. A callback link without ":" fails at once, and the
  // browser is not opened.
  [[nodiscard]] runtime::Async<BrowserSignInEnd> authenticate(std::string sign_in_url, std::string callback_url);
  void end() { port_->end_session(); }

 private:
  std::shared_ptr<app_core::WebAuthenticationPort> port_;
};

class LocaleAdapter {
 public:
  explicit LocaleAdapter(std::shared_ptr<app_core::LocalePort> port) : port_(std::move(port)) {}
  [[nodiscard]] std::string time_zone_id() const { return port_->time_zone_id(); }
  [[nodiscard]] std::optional<std::string> home_region() const { return port_->home_region(); }
  [[nodiscard]] std::optional<app_core::CalendarDay> day_of_instant(std::int64_t unix_ms) const {
    return port_->day_of_instant(unix_ms);
  }
  [[nodiscard]] std::optional<std::int64_t> start_of_day(app_core::CalendarDay day) const {
    return port_->start_of_day(day);
  }
  // The pattern and the locale go to the port as owned copies.
  [[nodiscard]] std::optional<std::string> date_text(std::int64_t unix_ms, std::string_view pattern,
                                                     std::string_view locale) const {
    return port_->date_text(unix_ms, std::string(pattern), std::string(locale));
  }

 private:
  std::shared_ptr<app_core::LocalePort> port_;
};

class IdleTimeAdapter {
 public:
  explicit IdleTimeAdapter(std::shared_ptr<app_core::IdleTimePort> port) : port_(std::move(port)) {}
  [[nodiscard]] std::optional<double> idle_seconds() const { return port_->idle_seconds(); }

 private:
  std::shared_ptr<app_core::IdleTimePort> port_;
};

// A sink of numbered texts, and its adapter that takes the text as bytes.
class TextSink {
 public:
  virtual ~TextSink() = default;
  virtual std::uint8_t put(std::int32_t number, std::string text) = 0;
};

class TextSinkAdapter {
 public:
  explicit TextSinkAdapter(std::shared_ptr<TextSink> sink) : sink_(std::move(sink)) {}
  // The sink's answer; a failure "not_utf8" when the bytes are not UTF-8,
  // and the sink sees nothing.
  [[nodiscard]] Expected<std::uint8_t> put(std::int32_t number, std::span<const std::uint8_t> bytes);

 private:
  std::shared_ptr<TextSink> sink_;
};

}  // namespace tavrin::app_binding
