#include "native/host/native_settings.h"

#include <sys/sysinfo.h>
#include <sys/utsname.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "core/base/cbor_reader.h"

namespace tavrin::native_host {
namespace {

// The environment document is small; anything longer is not it.
constexpr std::size_t kDocumentLimit = 1 << 20;

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace

Environment read_environment(const std::string& document_path) {
  Environment environment;
  std::ifstream file(document_path, std::ios::binary);
  if (!file) return environment;
  std::string text;
  text.resize(kDocumentLimit + 1);
  file.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(file.gcount()));
  if (file.bad() || text.size() > kDocumentLimit) return environment;
  if (!drawing_wire::cbor::is_well_formed_utf8(text)) return environment;
  environment.document = std::move(text);
  return environment;
}

Expected<DeviceFacts> read_device_facts() {
  DeviceFacts facts;
  struct utsname names {};
  if (::uname(&names) != 0) return fail("native", std::string("the OS did not report its version: ") + std::strerror(errno));
  facts.os_version = names.release;
  std::ifstream model("/sys/class/dmi/id/product_name");
  std::string line;
  if (model && std::getline(model, line)) facts.model = trimmed(line);
  if (facts.model.empty()) facts.model = "unknown";
  struct sysinfo info {};
  if (::sysinfo(&info) != 0) return fail("native", std::string("the OS did not report the memory: ") + std::strerror(errno));
  facts.memory = static_cast<std::uint64_t>(info.totalram) * info.mem_unit;
  return facts;
}

}  // namespace tavrin::native_host
