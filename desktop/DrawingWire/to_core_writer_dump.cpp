// Prints every message that the writer makes, one "name hex" line each, for
// the outside decoders of tests/wire-oracles/check_written.mjs.

#include <cstdio>
#include <string>

#include "desktop/DrawingWire/to_core_writer.h"

using namespace tavrin::desktop::drawing_wire;

namespace {

void print(const char* name, std::span<const std::uint8_t> bytes) {
  std::printf("%s ", name);
  for (auto b : bytes) std::printf("%02X", b);
  std::printf("\n");
}

}  // namespace

int main() {
  ToCoreWriter writer;
  const TextTypeface face{"Noto Sans KR", 400, 500, 700, 700};
  print("launch", writer.launch(16, 32769, LaunchPurpose::PresentsScreen, AppActivity::Inactive, std::nullopt,
                                std::string("2.40.5"), face)
                      .bytes);
  print("launch_capture", writer.launch(0xFFFFFFFFFFULL, 32769, LaunchPurpose::WithoutScreen, AppActivity::Active,
                                        CaptureRequest{"/reg", "frame", std::string("x")}, std::nullopt,
                                        std::nullopt)
                              .bytes);
  print("app_activity", writer.app_activity(AppActivity::Active).bytes);
  print("user_input", writer.user_input().bytes);
  std::vector<NativeArgument> args{NativeArgument::text("\xed\x95\x9c"), *NativeArgument::whole(-9007199254740991),
                                   *NativeArgument::whole(0)};
  print("native_text", writer.native_text("chat.count", args).bytes);
  print("link_received", writer.link_received("tavrin://open?x=1").bytes);
  print("drawing_fault", writer.drawing_fault(std::string(300, 'x')).bytes);
  print("running_version", writer.running_version().bytes);
  auto json = WrittenJson::object_of({{"zz", WrittenJson::number(-0.0)},
                                      {"a", WrittenJson::list({WrittenJson::null(), WrittenJson::from(true)})},
                                      {"\xc3\xa9", WrittenJson::from(std::string("v"))}});
  // A message body that carries the JSON value, framed like every message.
  writer.begin(130, 1);
  json->write_to(writer.buffer());
  print("written_json", writer.buffer().written());
  return 0;
}
