#pragma once

// A dialog card drawn in the window (both hosts): a dimmed layer over the
// content holding a title, a text and up to three buttons. Showing never
// runs a nested main loop; the answer comes through the callback. Escape
// answers None; Enter is swallowed (no button is pressed by it); a click on
// a button answers it. `hide` answers None.

#include <functional>
#include <memory>
#include <string>

#include "platform/elements/element_root.h"

namespace tavrin::platform::elements {

enum class ContentDialogResult { None = 0, Primary = 1, Secondary = 2 };
enum class ContentDialogButton { None, Primary, Secondary, Close };

class ContentDialog {
 public:
  explicit ContentDialog(ElementRoot& root);
  ~ContentDialog();
  ContentDialog(const ContentDialog&) = delete;
  ContentDialog& operator=(const ContentDialog&) = delete;

  std::string title, content, primary_button_text, secondary_button_text, close_button_text;
  ContentDialogButton default_button = ContentDialogButton::None;

  // Shows the card; `done` hears the answer once. Answers false when a
  // dialog already shows in this root.
  bool show_async(std::function<void(ContentDialogResult)> done);
  void hide();
  [[nodiscard]] bool is_open() const { return open_; }
  // The card's button elements (tests and accessibility peers read them).
  [[nodiscard]] UIElement* button(ContentDialogButton which) const;

 private:
  void answer(ContentDialogResult r);
  ElementRoot& root_;
  std::shared_ptr<UIElement> layer_;
  std::shared_ptr<UIElement> primary_, secondary_, close_;
  std::function<void(ContentDialogResult)> done_;
  bool open_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tavrin::platform::elements
