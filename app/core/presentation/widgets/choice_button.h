#pragma once

#include <gtkmm.h>

#include <memory>
#include <string>
#include <vector>

namespace klemvora {

// A choice among a few entries (a gender, a template): a button that shows the
// chosen entry and opens a menu of them. Unlike a combo box, the control
// that a keyboard user reaches is the one the accessibility bus names
// ("Пол: Женский").
class ChoiceButton : public Gtk::MenuButton {
 public:
  explicit ChoiceButton(const Glib::ustring& label);

  void append(const std::string& id, const Glib::ustring& text);
  // Takes every entry away (a list that is loaded again); none is chosen
  // until the next append.
  void clear();
  // Chooses the entry `id` without telling signalChanged.
  void setActiveId(const std::string& id);
  // Rewords the entry `id` (a unit whose word follows a number), on the
  // button too when it is the chosen one; the choice stays.
  void setEntryText(const std::string& id, const Glib::ustring& text);
  [[nodiscard]] const std::string& activeId() const { return activeId_; }
  // The user chose another entry than the one shown.
  [[nodiscard]] sigc::signal<void()>& signalChanged() { return changed_; }
  // The user chose an entry, the one shown too (a filter that starts its
  // list again on every choice).
  [[nodiscard]] sigc::signal<void()>& signalChosen() { return chosen_; }
  // The menu's entry buttons, in order.
  [[nodiscard]] const std::vector<Gtk::Button*>& items() const { return items_; }

 private:
  struct Entry {
    std::string id;
    Glib::ustring text;
  };
  void show(const std::string& id);

  Glib::ustring label_;
  std::unique_ptr<Gtk::Popover> menu_;
  Gtk::Box itemsBox_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Box content_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Label text_;
  Gtk::Image arrow_;
  std::vector<Entry> entries_;
  std::vector<Gtk::Button*> items_;
  std::string activeId_;
  sigc::signal<void()> changed_;
  sigc::signal<void()> chosen_;
};

}  // namespace klemvora
