// Prints what the screen-data code writes, for the oracle scripts:
//   targets: each stdin line {"source","path","language","params":[[name,value],...]}
//            gives {"target": the request target, "key": the load key text}
//   items:   each stdin line [[kind, "16 hex digits of the number's float64 bits"], ...]
//            (kinds 0, 2 and 5) gives the
//            hex of the node items, then the hex of write_number_code(number, index)
//            for each pair, separated by spaces.

#include <bit>
#include <iostream>
#include <string>

#include "core/base/json_text.h"
#include "core/interpreter/src/binding/screen_data/cache.h"
#include "core/interpreter/src/binding/screen_data/documents.h"
#include "core/interpreter/src/render/wire/node_items.h"

namespace {

using tavrin::json::JsonValue;
namespace sd = tavrin::interpreter::screen_data;
namespace cbor = tavrin::render::wire::cbor;

std::string hex(const cbor::Output& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (const std::uint8_t b : bytes) {
    text.push_back(kDigits[b >> 4]);
    text.push_back(kDigits[b & 15]);
  }
  return text;
}

void target_line(const JsonValue& line) {
  sd::QueryParams params;
  tavrin::json::JsonObject object;
  for (const JsonValue& pair : *line.get("params")->as_array()) {
    const auto name = std::string(*(*pair.as_array())[0].as_str());
    const auto value = std::string(*(*pair.as_array())[1].as_str());
    params.emplace_back(name, value);
    object.insert(name, JsonValue::from_str(value));
  }
  const auto request = sd::LoadRequest::build(std::string(*line.get("source")->as_str()),
                                              std::string(*line.get("path")->as_str()), std::move(params),
                                              std::string(*line.get("language")->as_str()));
  tavrin::json::JsonObject out{{"target", JsonValue::from_str(request.target)},
                               {"key", JsonValue::from_str(sd::load_key_text(request.source, object))}};
  std::cout << tavrin::json::to_text(JsonValue::from_object(std::move(out))) << '\n';
}

void items_line(const JsonValue& line) {
  std::vector<cbor::NodeItem> items;
  std::vector<double> numbers;
  for (const JsonValue& pair : *line.as_array()) {
    const double kind = *(*pair.as_array())[0].as_number();
    const double number =
        std::bit_cast<double>(std::stoull(std::string(*(*pair.as_array())[1].as_str()), nullptr, 16));
    numbers.push_back(number);
    if (kind == 0) items.emplace_back(cbor::node_item::NumberA{number});
    if (kind == 2) items.emplace_back(cbor::node_item::NumberB{number});
    if (kind == 5) items.emplace_back(cbor::node_item::Byte{static_cast<std::uint8_t>(number)});
  }
  cbor::Output out;
  cbor::write_node_items(out, items);
  std::cout << hex(out);
  for (std::size_t index = 0; index < numbers.size(); ++index) {
    cbor::Output code;
    cbor::write_number_code(code, numbers[index], index);
    std::cout << ' ' << hex(code);
  }
  std::cout << '\n';
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  std::string text;
  while (std::getline(std::cin, text)) {
    auto line = tavrin::json::parse(text);
    if (!line) return 2;
    if (mode == "targets") {
      target_line(*line);
    } else if (mode == "items") {
      items_line(*line);
    } else {
      return 2;
    }
  }
  return 0;
}
