#include "core/app-binding/drawing_wire/update_window_content.h"

#include <utility>

#include "core/native-strings/native_strings.h"

namespace tavrin::drawing_wire {
namespace {

using native_strings::NativeKey;
using Button = UpdateWindowButton;
using Case = UpdaterState::Case;

}  // namespace

std::string_view update_failure_key(std::string_view cause) {
  if (cause == "minimum_os") return "native.Update.failureMinimumOs";
  if (cause == "feed_unreachable") return "native.Update.failureFeedUnreachable";
  if (cause == "bundle_unreachable") return "native.Update.failureBundleUnreachable";
  if (cause == "storage") return "native.Update.failureStorage";
  // This desktop's form of the install location's text.
  if (cause == "install_location") return "native.Update.failureInstallLocationWindows";
  if (cause == "install_policy") return "native.Update.failureInstallPolicy";
  if (cause == "install_space") return "native.Update.failureInstallSpace";
  return "native.Update.failureGeneral";
}

UpdateWindowContent update_window_content(const UpdaterState& state, std::uint8_t language,
                                          const ByteCountText& byte_count) {
  const auto text = [language](NativeKey key, std::vector<native_strings::ArgumentValue> values = {}) {
    return native_strings::text(key, language, std::move(values));
  };
  const Button check{Button::Command::check, text(NativeKey::Update_check)};
  const Button install{Button::Command::install_and_restart, text(NativeKey::Update_installAndRestart)};

  UpdateWindowContent content;
  // This desktop's form of the menu command's title.
  content.command_title = text(NativeKey::Update_menuCheckWindows);
  const bool has_offer = state.state == Case::downloading || state.state == Case::downloading_sized ||
                         state.state == Case::staged || state.state == Case::installing;
  if (has_offer) {
    content.first_line = text(NativeKey::Update_newVersion, {state.offer.version});
    content.lines = state.offer.notes;
  }
  switch (state.state) {
    case Case::idle:
      content.headline = text(NativeKey::Update_idleHeadline);
      content.buttons = {check};
      content.other_buttons = {check};
      break;
    case Case::checking:
      content.headline = text(NativeKey::Update_checkingHeadline);
      content.progress.bar = UpdateProgress::Case::running;
      break;
    case Case::up_to_date:
      content.headline = text(NativeKey::Update_upToDateHeadline);
      content.buttons = {Button{Button::Command::close, text(NativeKey::Common_close)}};
      content.other_buttons = {check};
      break;
    case Case::downloading:
      content.headline = text(NativeKey::Update_fetchingHeadline);
      content.progress.bar = UpdateProgress::Case::running;
      break;
    case Case::downloading_sized:
      content.headline = text(NativeKey::Update_fetchingHeadline);
      content.progress = UpdateProgress{
          UpdateProgress::Case::measured, state.received, state.total,
          text(NativeKey::Update_receivedOfSize, {byte_count(state.received), byte_count(state.total)})};
      break;
    case Case::staged:
      content.headline = text(NativeKey::Update_stagedHeadline);
      content.second_line = text(NativeKey::Update_stagedDetail);
      content.further_text = text(NativeKey::Update_stagedMark);
      content.command_title = text(NativeKey::Update_stagedMark);
      if (state.install_only) {
        content.buttons = {install};
      } else {
        content.buttons = {Button{Button::Command::later, text(NativeKey::Update_later)}, install};
      }
      content.other_buttons = {install};
      break;
    case Case::installing:
      content.headline = text(NativeKey::Update_installingHeadline);
      content.progress.bar = UpdateProgress::Case::running;
      break;
    case Case::failed:
      content.headline = text(NativeKey::Update_failedHeadline);
      content.second_line = native_strings::text_by_key(update_failure_key(state.cause), {}, language);
      content.third_line = text(NativeKey::Update_failureCause, {state.cause});
      content.buttons = {check};
      content.other_buttons = {check};
      break;
  }
  return content;
}

}  // namespace tavrin::drawing_wire
