#pragma once

#include <gtkmm.h>

#include <cstddef>
#include <optional>
#include <string>

namespace klemvora {

// A labelled text field with the line under it: the error message (in the
// error colour, with the field's border in it too, and read by screen
// readers as the field's description) and, when the field has a maximum
// length, the counter "used/maximum" in UTF-16 units, the way the length
// checks count. The line keeps its height when empty, so an error appearing
// does not move the controls below.
class FormField : public Gtk::Box {
 public:
  FormField(const Glib::ustring& label, std::optional<std::size_t> maxLength);

  [[nodiscard]] Gtk::Entry& entry() { return entry_; }
  // A new label (a numbered row whose place changed), also on the accessibility bus.
  void setLabel(const Glib::ustring& label);
  [[nodiscard]] Gtk::Label& errorLabel() { return error_; }
  [[nodiscard]] Gtk::Label& counterLabel() { return counter_; }

  void setError(const std::optional<std::string>& message);
  // The message shown, empty while there is none.
  [[nodiscard]] Glib::ustring error() const { return error_.get_text(); }

 private:
  void updateCounter();

  std::optional<std::size_t> maxLength_;
  Gtk::Label label_;
  Gtk::Entry entry_;
  Gtk::Box hints_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Label error_;
  Gtk::Label counter_;
};

// What every form dialog and sheet is built from: the title, then the
// form's own rows (a text, fields), then the row of actions at the end.
class FormScaffold : public Gtk::Box {
 public:
  enum class ActionStyle { text, filled, danger };

  explicit FormScaffold(const Glib::ustring& title);

  [[nodiscard]] const Glib::ustring& title() const { return titleText_; }

  // A paragraph under the title.
  Gtk::Label& addText(const Glib::ustring& text);
  // A field; `maxLength` adds the counter.
  FormField& addField(const Glib::ustring& label, std::optional<std::size_t> maxLength = std::nullopt);
  // Any other row of the form's own.
  void addRow(Gtk::Widget& row);
  // A button at the end of the action row; buttons appear in the order added.
  Gtk::Button& addAction(const Glib::ustring& label, ActionStyle style);

 private:
  Glib::ustring titleText_;
  Gtk::Label title_;
  Gtk::Box rows_{Gtk::ORIENTATION_VERTICAL, 12};
  Gtk::Box actions_{Gtk::ORIENTATION_HORIZONTAL, 8};
};

}  // namespace klemvora
