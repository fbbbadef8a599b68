#include "core/presentation/page_navigator.h"

#include <algorithm>
#include <utility>

namespace klemvora {

StackPageNavigator::StackPageNavigator(Gtk::Widget& rootPage) : root_(rootPage) {
  set_transition_type(Gtk::STACK_TRANSITION_TYPE_CROSSFADE);
  set_transition_duration(150);
  add(root_);
  root_.show();
}

StackPageNavigator::~StackPageNavigator() {
  removal_.disconnect();
  // The root page belongs to the caller.
  remove(root_);
}

void StackPageNavigator::pushPage(Gtk::Widget& page) {
  add(page);
  page.show();
  pages_.push_back(&page);
  set_visible_child(page);
}

void StackPageNavigator::popPage(Gtk::Widget& page) {
  const auto it = std::find(pages_.begin(), pages_.end(), &page);
  if (it == pages_.end()) return;
  pages_.erase(it);
  set_visible_child(pages_.empty() ? root_ : *pages_.back());
  // Taken out on idle: the pop may come from a button inside the page, whose
  // click is still being handled.
  page.hide();
  leaving_.push_back(&page);
  if (!removal_.connected()) {
    removal_ = Glib::signal_idle().connect([this] {
      for (Gtk::Widget* gone : std::exchange(leaving_, {})) remove(*gone);
      return false;
    });
  }
}

Gtk::Widget* StackPageNavigator::topPage() const { return pages_.empty() ? &root_ : pages_.back(); }

}  // namespace klemvora
