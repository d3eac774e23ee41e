#include "core/interpreter/src/runtime/kernel/language_context.h"

#include "core/base/panic.h"

namespace tavrin::interpreter::kernel {

LanguageContext LanguageContext::for_language(std::uint8_t index) {
  if (index >= app_language::kLanguageCount) base::panic("a language context needs a known language index");
  const auto& language = app_language::Language::get(index);
  LanguageContext context;
  context.code = std::string(language.tag());
  context.tables = language.plural_rules();
  context.language = index;
  if (index != 0) {
    const auto& english = app_language::Language::get(0);
    context.fallbacks.push_back(LanguageTables{std::string(english.tag()), english.plural_rules()});
  }
  return context;
}

std::uint8_t dispatch(const ActionPortRequest& request, ActionPort& port, const std::shared_ptr<const void>& shared,
                      const json::JsonValue& value, std::uint8_t flag) {
  switch (request.kind()) {
    case 0:
      return port.request0(std::get<0>(request.value));
    case 1:
      return port.request1(std::get<1>(request.value), shared);
    case 2:
      return port.request2(std::get<2>(request.value), shared, value, flag);
    case 3:
      return port.request3(std::get<3>(request.value), shared, value, flag);
    case 4:
      return port.request4(std::get<4>(request.value));
    case 5:
      return port.request5(std::get<5>(request.value), shared, value, flag);
    case 6:
      return port.request6(std::get<6>(request.value), shared, value, flag);
    default:
      return port.request7(std::get<7>(request.value), shared, value, flag);
  }
}

}  // namespace tavrin::interpreter::kernel
