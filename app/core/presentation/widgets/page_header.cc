/*
 * Lays out a page's title bar, with a back button only when a callback is given. The click is
 * handed to `later`, so the callback runs after the button's own signal is over.
 */
#include "core/presentation/widgets/page_header.h"

#include "core/presentation/widget_later.h"
#include "core/presentation/widgets/app_icon_button.h"

namespace klemvora {

PageHeader::PageHeader(const Glib::ustring& title, std::function<void()> back)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 4) {
  get_style_context()->add_class("kv-page-header");
  if (back) {
    back_ = Gtk::make_managed<AppIconButton>("go-previous-symbolic", "Назад", 24);
    back_->set_valign(Gtk::ALIGN_CENTER);
    back_->set_margin_start(8);
    // Going back takes this page (and the button) away: not inside its click.
    back_->signal_clicked().connect([this, back = std::move(back)] { later(*this, back); });
    pack_start(*back_, false, false);
  }
  title_.set_text(title);
  title_.get_style_context()->add_class("kv-page-title");
  title_.set_xalign(0.0f);
  title_.set_ellipsize(Pango::ELLIPSIZE_END);
  // Depends on the button having been made above. Alone, the title starts at 24; after the button,
  // its margin of 8 adds to the box's spacing of 4, a gap of 12.
  title_.set_margin_start(back_ != nullptr ? 8 : 24);
  title_.set_margin_top(16);
  title_.set_margin_bottom(16);
  pack_start(title_, true, true);
  show_all();
}

Gtk::Button* PageHeader::backButton() const { return back_; }

}  // namespace klemvora
