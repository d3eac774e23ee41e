#pragma once

// Browser sign-in through the app's callback scheme: `open_session` opens
// the sign-in address in the user's browser and waits for the browser to
// hand back a link of the callback scheme, which reaches the core as a
// received link; `offer_link` gives every received link to the waiting
// session first. One session waits at most; another one answers busy.
//
// Any thread; one mutex, never held while a session's end is reported.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/app-binding/app_core/os_ports.h"

namespace tavrin::native_host {

// Whether the address holds a control character (C0, DEL or C1), a space
// or a double quote: such an address is never handed to another program.
[[nodiscard]] bool has_unsafe_address_character(std::string_view address);

// An address `open_session` opens: "http" or "https" (either letter case),
// and no control character, space or double quote anywhere.
[[nodiscard]] bool is_sign_in_address(std::string_view address);

class WebAuthentication final : public app_core::WebAuthenticationPort {
 public:
  // `open` hands an address to the browser; false when it was not handed over.
  using Open = std::function<bool(std::string)>;
  WebAuthentication(std::string callback_scheme, Open open);

  [[nodiscard]] std::string callback_scheme() const override { return scheme_; }
  void open_session(std::string address, std::string callback_scheme, bool ephemeral,
                    std::function<void(app_core::WebAuthenticationEnd)> done) override;
  void end_session() override;

  // Takes the link for the waiting session when its scheme is the callback
  // scheme (letter case aside) and it is the sign-in callback address; the
  // session then ends as returned with the whole link. Answers whether it
  // took the link.
  bool offer_link(std::string_view link);

 private:
  struct Pending {
    std::uint64_t session = 0;
    std::function<void(app_core::WebAuthenticationEnd)> done;
  };
  std::string scheme_;
  Open open_;
  std::mutex mutex_;
  std::uint64_t next_session_ = 1;  // guarded by mutex_
  std::optional<Pending> pending_;  // guarded by mutex_
};

}  // namespace tavrin::native_host
