#pragma once

// The program's language context, built once per start from the app's
// language: its tag, a copy of its language record's plural rules and the
// languages to fall back to (English alone, except for English, which has
// none). And the dispatch of the action executor's requests to the host's
// action port: a request of kind k goes to the port's operation k.
//
// Owner: built on the kernel's thread, then read-only.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/app-language/app_language.h"
#include "core/base/json_value.h"

namespace tavrin::interpreter::kernel {

struct LanguageTables {
  std::string code;
  std::vector<app_language::PluralRule> plural_rules;
};

struct LanguageContext {
  std::string code;
  std::vector<app_language::PluralRule> tables;
  std::vector<LanguageTables> fallbacks;
  std::uint8_t language = 0;

  // `index` below `app_language::kLanguageCount`.
  [[nodiscard]] static LanguageContext for_language(std::uint8_t index);
};

// One request of the action executor for the host's action port. The
// fields of each kind are the executor's own; the kernel only routes them.
// TODO: the action executor's eight request records replace the boxed
// payloads once it is built.
template <std::uint8_t Kind>
struct PortRequest {
  std::shared_ptr<const void> fields;
};

struct ActionPortRequest {
  std::variant<PortRequest<0>, PortRequest<1>, PortRequest<2>, PortRequest<3>, PortRequest<4>, PortRequest<5>,
               PortRequest<6>, PortRequest<7>>
      value;
  [[nodiscard]] std::uint8_t kind() const noexcept { return static_cast<std::uint8_t>(value.index()); }
};

// The host's action port: one operation per request kind, in kind order.
// Kinds 0 and 4 take only their fields; kind 1 also the shared reference;
// the others also the value and the flag byte.
class ActionPort {
 public:
  virtual ~ActionPort() = default;
  virtual std::uint8_t request0(const PortRequest<0>& request) = 0;
  virtual std::uint8_t request1(const PortRequest<1>& request, const std::shared_ptr<const void>& shared) = 0;
  virtual std::uint8_t request2(const PortRequest<2>& request, const std::shared_ptr<const void>& shared,
                                const json::JsonValue& value, std::uint8_t flag) = 0;
  virtual std::uint8_t request3(const PortRequest<3>& request, const std::shared_ptr<const void>& shared,
                                const json::JsonValue& value, std::uint8_t flag) = 0;
  virtual std::uint8_t request4(const PortRequest<4>& request) = 0;
  virtual std::uint8_t request5(const PortRequest<5>& request, const std::shared_ptr<const void>& shared,
                                const json::JsonValue& value, std::uint8_t flag) = 0;
  virtual std::uint8_t request6(const PortRequest<6>& request, const std::shared_ptr<const void>& shared,
                                const json::JsonValue& value, std::uint8_t flag) = 0;
  virtual std::uint8_t request7(const PortRequest<7>& request, const std::shared_ptr<const void>& shared,
                                const json::JsonValue& value, std::uint8_t flag) = 0;
};

// Calls the port operation of the request's kind; its answer.
std::uint8_t dispatch(const ActionPortRequest& request, ActionPort& port, const std::shared_ptr<const void>& shared,
                      const json::JsonValue& value, std::uint8_t flag);

}  // namespace tavrin::interpreter::kernel
