// The product's entry. Loads libtavrin_native.so from the program's own folder
// only, checks that all eight exports resolve by name, and binds them.
//
// It then makes the wake eventfd, starts the core, asks the running version,
// takes once, stops the core and prints what happened.
// TODO: the windows, the drawing thread's main loop and the batch decoders
// come with the desktop shell.

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "desktop/TavrinWindows/launch_message.h"
#include "native/tavrin_native.h"

namespace {

constexpr std::array<const char*, 8> export_names = {
    "tavrin_start",      "tavrin_send",   "tavrin_take",     "tavrin_stop",
    "tavrin_push_start", "tavrin_frame_place_wait", "tavrin_log_wait",
    "tavrin_fault_record",
};

// The folder that holds the running program, with a trailing slash.
std::string program_folder() {
  std::array<char, 4096> path{};
  const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (length <= 0) return {};
  std::string text(path.data(), static_cast<std::size_t>(length));
  return text.substr(0, text.rfind('/') + 1);
}

// Prints a batch's bytes in hexadecimal.
void print_batch(const char* what, const TavrinSlice& slice) {
  std::printf("TavrinWindows: %s batch (%zu bytes):", what, slice.len);
  for (std::size_t i = 0; i < slice.len; ++i) std::printf(" %02x", slice.ptr[i]);
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = program_folder();
  if (folder.empty()) {
    std::fprintf(stderr, "the program's own folder could not be read\n");
    return 1;
  }
  const std::string library_path = folder + "libtavrin_native.so";
  if (access(library_path.c_str(), R_OK) != 0) {
    std::fprintf(stderr, "the core library is missing: %s\n", library_path.c_str());
    return 1;
  }
  void* library = dlopen(library_path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::fprintf(stderr, "the core library could not be loaded: %s\n", dlerror());
    return 1;
  }
  for (const char* name : export_names) {
    if (dlsym(library, name) == nullptr) {
      std::fprintf(stderr, "the core library lacks the export %s\n", name);
      return 7;
    }
  }
  std::printf("TavrinWindows: core library loaded from %s with its eight exports\n",
              library_path.c_str());

  const auto start = reinterpret_cast<decltype(&tavrin_start)>(dlsym(library, "tavrin_start"));
  const auto send = reinterpret_cast<decltype(&tavrin_send)>(dlsym(library, "tavrin_send"));
  const auto take = reinterpret_cast<decltype(&tavrin_take)>(dlsym(library, "tavrin_take"));
  const auto stop = reinterpret_cast<decltype(&tavrin_stop)>(dlsym(library, "tavrin_stop"));

  // The wake window: an eventfd this program owns and keeps open until stop
  // returns. Descriptor 0 cannot travel (the wire's wake window is nonzero),
  // so an eventfd that landed there is moved up first.
  int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake == 0) {
    const int moved = fcntl(wake, F_DUPFD_CLOEXEC, 1);
    close(wake);
    wake = moved;
  }
  if (wake < 0) {
    std::fprintf(stderr, "no eventfd for the wake\n");
    return 1;
  }
  const auto launch = tavrin::desktop::encode_launch(wake);
  if (!launch) {
    std::fprintf(stderr, "the wake eventfd %d cannot travel in the launch\n", wake);
    return 1;
  }

  TavrinSlice slice{};
  start(&slice, launch->data(), launch->size());
  print_batch("start", slice);
  // [3, 1, [[1, [0, handle, ...]], ...]]: byte 7 is the outcome's case.
  if (slice.len < 9 || slice.ptr[7] != 0x00) {
    std::printf("TavrinWindows: the core refused to start\n");
    return 1;
  }
  const std::uint64_t handle = slice.ptr[8];
  const std::vector<std::uint8_t> running_version = {0x83, 0x03, 0x00, 0x81, 0x18, 0xCC};
  send(&slice, 0, running_version.data(), running_version.size());
  print_batch("running version", slice);
  take(&slice, handle);
  print_batch("take", slice);
  stop(handle);
  std::printf("TavrinWindows: the core stopped\n");
  return 0;
}
