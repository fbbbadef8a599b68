#pragma once

#include <gtkmm.h>

#include "platform/providers/container.h"

namespace klemvora {

// `child` with a small round dot at its top end corner while a newer
// version is known. The dot is redrawn only when that changes.
class UpdateMenuBadge : public Gtk::Overlay {
 public:
  // `child` is managed or outlives the badge.
  UpdateMenuBadge(Gtk::Widget& child, ProviderContainer& container);
  ~UpdateMenuBadge() override;

  [[nodiscard]] bool badgeShown() const { return dot_.get_visible(); }
  [[nodiscard]] Gtk::Widget& dot() { return dot_; }

 private:
  Gtk::Box dot_;
  Subscription subscription_;
};

}  // namespace klemvora
