#pragma once

// Names of the client runtime's handle and of one open account runtime, for
// headers that only pass them by pointer.

#include <cstdint>

namespace tavrin::app_binding {

class AccountRuntime;
class ClientRuntime;
enum class LoginState : std::uint8_t { not_known, signed_out, signed_in };

}  // namespace tavrin::app_binding
