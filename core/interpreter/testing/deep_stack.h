#pragma once

// Runs a callable on a fresh thread with an explicit stack size, the size the
// core gives its definition and kernel threads, so tests of the deepest
// inputs see the same stack the product does.

#include <pthread.h>

#include <cstddef>
#include <functional>
#include <stdexcept>

namespace tavrin::interpreter::testing {

inline constexpr std::size_t kWorkerStackBytes = 8u * 1024u * 1024u;

inline void run_with_stack(std::size_t bytes, std::function<void()> work) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, bytes);
  pthread_t thread;
  auto entry = [](void* argument) -> void* {
    (*static_cast<std::function<void()>*>(argument))();
    return nullptr;
  };
  if (pthread_create(&thread, &attributes, entry, &work) != 0) {
    pthread_attr_destroy(&attributes);
    throw std::runtime_error("pthread_create failed");
  }
  pthread_attr_destroy(&attributes);
  pthread_join(thread, nullptr);
}

}  // namespace tavrin::interpreter::testing
