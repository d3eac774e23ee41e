#include "desktop/Boundary/native_library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <mutex>
#include <stdexcept>

namespace tavrin::desktop::boundary {
namespace {

struct Loaded {
  std::mutex mutex;
  std::string folder;
  bool folder_named = false;
  void* handle = nullptr;
  bool bound = false;
  NativeExports exports;
};

Loaded& loaded() {
  // Never destroyed: the end works call the library while the process ends.
  static auto* state = new Loaded();
  return *state;
}

template <class F>
bool bind_one(void* handle, const char* name, F& slot) {
  void* symbol = dlsym(handle, name);
  if (symbol == nullptr) return false;
  slot = reinterpret_cast<F>(symbol);
  return true;
}

}  // namespace

std::string NativeLibrary::program_folder() {
  std::array<char, 4096> path{};
  const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (length <= 0) return {};
  std::string text(path.data(), static_cast<std::size_t>(length));
  return text.substr(0, text.rfind('/') + 1);
}

void NativeLibrary::look_in(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  Loaded& state = loaded();
  std::lock_guard lock(state.mutex);
  state.folder = std::move(folder);
  state.folder_named = true;
}

std::string NativeLibrary::path() {
  Loaded& state = loaded();
  std::lock_guard lock(state.mutex);
  if (!state.folder_named) {
    state.folder = program_folder();
    state.folder_named = true;
  }
  return state.folder + kNativeLibraryName;
}

std::optional<std::string> NativeLibrary::missing_library() {
  std::string full = path();
  if (access(full.c_str(), F_OK) == 0) return std::nullopt;
  return full;
}

std::optional<std::string> NativeLibrary::first_missing_export() {
  const std::string full = path();
  Loaded& state = loaded();
  std::lock_guard lock(state.mutex);
  if (state.bound) return std::nullopt;
  if (state.handle == nullptr) state.handle = dlopen(full.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (state.handle == nullptr) return std::string(kDeclaredExports[0]);
  NativeExports bound;
  void* handle = state.handle;
  const std::array<bool, 8> found = {
      bind_one(handle, kDeclaredExports[0], bound.start),
      bind_one(handle, kDeclaredExports[1], bound.send),
      bind_one(handle, kDeclaredExports[2], bound.take),
      bind_one(handle, kDeclaredExports[3], bound.stop),
      bind_one(handle, kDeclaredExports[4], bound.frame_place_wait),
      bind_one(handle, kDeclaredExports[5], bound.log_wait),
      bind_one(handle, kDeclaredExports[6], bound.fault_record),
      bind_one(handle, kDeclaredExports[7], bound.push_start),
  };
  for (std::size_t i = 0; i < found.size(); ++i) {
    if (!found[i]) return std::string(kDeclaredExports[i]);
  }
  state.exports = bound;
  state.bound = true;
  return std::nullopt;
}

const NativeExports& NativeLibrary::exports() {
  Loaded& state = loaded();
  std::lock_guard lock(state.mutex);
  if (!state.bound) throw std::logic_error("the exports of libtavrin_native.so were used before they were bound");
  return state.exports;
}

}  // namespace tavrin::desktop::boundary
