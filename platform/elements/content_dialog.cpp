#include "platform/elements/content_dialog.h"

namespace tavrin::platform::elements {

namespace {

// The dimmed full-window layer; the card sits centred in it.
class DialogLayer : public Grid {
 public:
  using Grid::Grid;
};

}  // namespace

ContentDialog::ContentDialog(ElementRoot& root) : root_(root) {}

ContentDialog::~ContentDialog() {
  *alive_ = false;
  if (open_ && root_.modal_layer() == layer_.get()) root_.set_modal_layer(nullptr);
}

UIElement* ContentDialog::button(ContentDialogButton which) const {
  switch (which) {
    case ContentDialogButton::Primary: return primary_.get();
    case ContentDialogButton::Secondary: return secondary_.get();
    case ContentDialogButton::Close: return close_.get();
    default: return nullptr;
  }
}

bool ContentDialog::show_async(std::function<void(ContentDialogResult)> done) {
  if (open_ || root_.modal_layer()) return false;
  auto& c = root_.compositor();
  auto layer = std::make_shared<DialogLayer>(c);
  layer->background = Color{102, 0, 0, 0};
  auto card = std::make_shared<Border>(c);
  card->background = Color{255, 249, 249, 249};
  card->border_brush = Color{255, 200, 200, 200};
  card->border_thickness = {1, 1, 1, 1};
  card->corner_radius = {8, 8, 8, 8};
  card->padding = {16, 16, 16, 16};
  card->horizontal_alignment = HorizontalAlignment::Center;
  card->vertical_alignment = VerticalAlignment::Center;
  card->max_width = 400;
  layer->add(card);
  auto body = std::make_shared<Grid>(c);
  body->rows = {GridLength::automatic(), GridLength::automatic(), GridLength::automatic()};
  body->row_spacing = 12;
  card->set_child(body);
  auto heading = std::make_shared<TextBlock>(c);
  text::TextFormat hf;
  hf.size = 16;
  hf.weight = 700;
  heading->set_format(hf);
  heading->set_text(title);
  body->add(heading, 0);
  auto text = std::make_shared<TextBlock>(c);
  text::TextFormat tf;
  tf.size = 13;
  text->set_format(tf);
  text->set_text(content);
  body->add(text, 1);
  auto buttons = std::make_shared<Grid>(c);
  buttons->column_spacing = 8;
  body->add(buttons, 2);
  std::weak_ptr<bool> alive = alive_;
  auto make = [&](const std::string& label, ContentDialogResult r, bool accent) -> std::shared_ptr<UIElement> {
    if (label.empty()) return nullptr;
    auto b = std::make_shared<Border>(c);
    b->background = accent ? Color{255, 0, 95, 184} : Color{255, 229, 229, 229};
    b->corner_radius = {4, 4, 4, 4};
    b->padding = {12, 6, 12, 6};
    b->is_tab_stop = true;
    b->name = label;
    auto t = std::make_shared<TextBlock>(c);
    text::TextFormat f;
    f.size = 13;
    f.alignment = text::TextAlignment::Center;
    t->set_format(f);
    t->set_text(label);
    t->foreground = accent ? Color{255, 255, 255, 255} : Color{255, 0, 0, 0};
    t->is_hit_test_visible = false;
    b->set_child(t);
    b->pointer_released.push_back({[this, alive, r](PointerRoutedEventArgs& a) {
      a.handled = true;
      if (alive.lock() && *alive.lock()) answer(r);
    }});
    b->key_down = [this, alive, r](KeyRoutedEventArgs& a) {
      if (a.key == vk::Space) {
        a.handled = true;
        if (alive.lock() && *alive.lock()) answer(r);
      }
    };
    buttons->columns.push_back(GridLength::star());
    buttons->add(b, 0, static_cast<int>(buttons->columns.size()) - 1);
    return b;
  };
  primary_ = make(primary_button_text, ContentDialogResult::Primary, default_button == ContentDialogButton::Primary);
  secondary_ = make(secondary_button_text, ContentDialogResult::Secondary, default_button == ContentDialogButton::Secondary);
  close_ = make(close_button_text, ContentDialogResult::None, default_button == ContentDialogButton::Close);
  layer->key_down = [this, alive](KeyRoutedEventArgs& a) {
    if (!(alive.lock() && *alive.lock())) return;
    if (a.key == vk::Escape) {
      a.handled = true;
      answer(ContentDialogResult::None);
    } else if (a.key == vk::Enter) {
      a.handled = true;  // swallowed
    }
  };
  layer_ = layer;
  done_ = std::move(done);
  open_ = true;
  root_.set_modal_layer(layer_);
  return true;
}

void ContentDialog::hide() {
  if (open_) answer(ContentDialogResult::None);
}

void ContentDialog::answer(ContentDialogResult r) {
  if (!open_) return;
  open_ = false;
  if (root_.modal_layer() == layer_.get()) root_.set_modal_layer(nullptr);
  auto done = std::move(done_);
  done_ = nullptr;
  // The layer's elements may be on the stack of this very call: they go
  // with the dialog, not here.
  if (done) done(r);
}

}  // namespace tavrin::platform::elements
