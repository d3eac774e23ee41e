#pragma once

// An absolute URL taken apart by libcurl's URL parser: its parts as the text
// gave them (percent-encoding kept), a new path, a reference resolved against
// it, and the URL written back as text. Any scheme is accepted; a text
// without "scheme://" is refused.
//
// A plain value owned by one thread at a time.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tavrin::client_protocol {

class UrlText {
 public:
  // The URL, or none when libcurl refuses the text.
  [[nodiscard]] static std::optional<UrlText> parse(std::string_view text);

  [[nodiscard]] std::optional<std::string> scheme() const;
  [[nodiscard]] std::optional<std::string> user() const;
  [[nodiscard]] std::optional<std::string> password() const;
  [[nodiscard]] std::optional<std::string> host() const;
  // The port as written, else the scheme's default port when curl knows it.
  [[nodiscard]] std::optional<std::string> port() const;
  // Always begins with "/" ("/" for an empty path).
  [[nodiscard]] std::optional<std::string> path() const;
  [[nodiscard]] std::optional<std::string> query() const;
  [[nodiscard]] std::optional<std::string> fragment() const;

  // Sets the path, already percent-encoded. False when refused.
  [[nodiscard]] bool set_path(std::string_view escaped_path);
  // Resolves a reference against this URL: an absolute URL replaces it, a
  // relative one is resolved as a browser would. False when refused (the URL
  // is then unchanged or partly changed: drop it).
  [[nodiscard]] bool resolve(std::string_view reference);
  void clear_fragment();

  // The whole URL as text.
  [[nodiscard]] std::optional<std::string> text() const;

 private:
  struct Free {
    void operator()(void* handle) const;
  };
  explicit UrlText(void* handle) : handle_(handle) {}
  std::unique_ptr<void, Free> handle_;
};

}  // namespace tavrin::client_protocol
