#pragma once

#include <gtkmm.h>

namespace klemvora {

// A button that is one of a set of choices, of which one is current (the
// entry of the page on show in a navigation menu). The current one carries
// the selected state for the stylesheet and for the accessibility bus, where
// screen readers announce it as selected.
class SelectableButton : public Gtk::Button {
 public:
  SelectableButton();

  void setSelected(bool selected);
  [[nodiscard]] bool selected() const { return selected_; }

 private:
  bool selected_ = false;
};

}  // namespace klemvora
