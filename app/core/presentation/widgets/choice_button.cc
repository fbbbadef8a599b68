/*
 * Shows the chosen entry on a button and offers the entries in a popover of item buttons. append()
 * extends entries_ and items_ together, so one index serves both. show() moves activeId_, the
 * visible text and the accessible name together and emits nothing; the signals come only from a
 * click on an item, by way of later().
 */
#include "core/presentation/widgets/choice_button.h"

#include "core/presentation/widget_later.h"
#include "core/presentation/widgets/app_icon_button.h"

namespace klemvora {

ChoiceButton::ChoiceButton(const Glib::ustring& label) : label_(label), menu_(std::make_unique<Gtk::Popover>()) {
  menu_->get_style_context()->add_class("kv-menu");
  menu_->set_position(Gtk::POS_BOTTOM);
  menu_->add(itemsBox_);
  itemsBox_.show();
  text_.set_xalign(0);
  arrow_.set_from_icon_name("pan-down-symbolic", Gtk::ICON_SIZE_BUTTON);
  markDecorative(arrow_);
  content_.pack_start(text_, true, true);
  content_.pack_end(arrow_, false, false);
  add(content_);
  set_popover(*menu_);
  get_style_context()->add_class("kv-field-button");
  setAccessibleName(*this, label_);
  show_all();
}

void ChoiceButton::append(const std::string& id, const Glib::ustring& text) {
  entries_.push_back({id, text});
  auto* item = Gtk::make_managed<Gtk::Button>(text);
  item->set_relief(Gtk::RELIEF_NONE);
  item->get_style_context()->add_class("kv-menu-item");
  if (auto accessible = item->get_accessible()) accessible->set_role(Atk::ROLE_MENU_ITEM);
  item->signal_clicked().connect([this, id] {
    menu_->popdown();
    // Compared before show() overwrites activeId_: with "a" active, a click on "b" emits changed_
    // and then chosen_, while a click on "a" emits chosen_ alone.
    const bool changed = id != activeId_;
    show(id);
    later(*this, [this, changed] {
      if (changed) changed_.emit();
      chosen_.emit();
    });
  });
  itemsBox_.pack_start(*item, false, false);
  item->show();
  items_.push_back(item);
  // The first entry added becomes the choice at once, with no signal.
  if (activeId_.empty()) show(id);
}

void ChoiceButton::clear() {
  // Managed by the box, so taking them out frees them.
  for (Gtk::Button* item : items_) itemsBox_.remove(*item);
  items_.clear();
  entries_.clear();
  activeId_.clear();
  text_.set_text("");
  setAccessibleName(*this, label_);
}

void ChoiceButton::setActiveId(const std::string& id) { show(id); }

void ChoiceButton::setEntryText(const std::string& id, const Glib::ustring& text) {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].id != id || entries_[i].text == text) continue;
    entries_[i].text = text;
    items_[i]->set_label(text);
  }
  if (activeId_ == id) show(id);
}

// An id that matches no entry leaves the choice as it was; among duplicates the last one wins,
// since the loop runs on.
void ChoiceButton::show(const std::string& id) {
  for (const Entry& entry : entries_) {
    if (entry.id != id) continue;
    activeId_ = id;
    text_.set_text(entry.text);
    setAccessibleName(*this, label_ + ": " + entry.text);
  }
}

}  // namespace klemvora
