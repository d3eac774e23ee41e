#pragma once

// The source of random bytes that the client's machines and token makers are
// handed by their owners. Implementations fill the whole buffer; they have no
// failure (an OS source that cannot deliver is a broken invariant of its own).

#include <cstddef>
#include <cstdint>
#include <span>

namespace tavrin::client_protocol {

class RandomSource {
 public:
  virtual ~RandomSource() = default;
  virtual void fill(std::span<std::uint8_t> buffer) = 0;
};

}  // namespace tavrin::client_protocol
