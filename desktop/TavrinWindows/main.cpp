// The product's entry. Loads libtavrin_native.so from the program's own folder
// only, checks that all eight exports resolve by name, and binds them.
//
// TODO: the launch message, the wake eventfd and the core session are not
// built yet; the program stops after binding the library.

#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <string>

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
  return 0;
}
