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
  [[nodiscard]] const Gtk::Entry& entry() const { return entry_; }
  // A new label (a numbered row whose place changed), also on the accessibility bus.
  void setLabel(const Glib::ustring& label);
  [[nodiscard]] Gtk::Label& errorLabel() { return error_; }
  // A control after the entry on its line (a password's "show" button).
  void addTrailing(Gtk::Widget& control);
  [[nodiscard]] Gtk::Label& counterLabel() { return counter_; }
  // A help line under the field ("0 — без ограничений по сроку"), shown
  // while no error stands in its place, and read as the field's description
  // then.
  void setHelperText(const Glib::ustring& text);

  void setError(const std::optional<std::string>& message);
  // The message shown, empty while there is none.
  [[nodiscard]] Glib::ustring error() const { return error_.get_text(); }

 private:
  void updateCounter();

  std::optional<std::size_t> maxLength_;
  Gtk::Label label_;
  Gtk::Box entryRow_{Gtk::ORIENTATION_HORIZONTAL, 4};
  Gtk::Entry entry_;
  Gtk::Box hints_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Label helper_;
  Gtk::Label error_;
  Gtk::Label counter_;
};

// A labelled multi-line text in the look of FormField: one to five lines,
// Enter starts a new line, the error line under it and, with a maximum
// length, the counter "used/maximum" in UTF-16 units. The maximum is shown,
// not enforced: the caller's filter refuses what goes past it.
class MultilineFormField : public Gtk::Box {
 public:
  explicit MultilineFormField(const Glib::ustring& label, std::optional<std::size_t> maxLength = std::nullopt);

  [[nodiscard]] Gtk::TextView& view() { return view_; }
  [[nodiscard]] std::string text() const;
  void setText(const std::string& text);
  void setError(const std::optional<std::string>& message);
  [[nodiscard]] Glib::ustring error() const { return error_.get_text(); }
  [[nodiscard]] Gtk::Label& counterLabel() { return counter_; }

 private:
  void updateCounter();

  std::optional<std::size_t> maxLength_;
  Gtk::Label label_;
  Gtk::ScrolledWindow scroll_;
  Gtk::TextView view_;
  Gtk::Box hints_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Label error_;
  Gtk::Label counter_;
};

// A button of the action row whose label gives way to a spinner while its
// action runs; its accessible name stays the label.
class ProgressButton : public Gtk::Button {
 public:
  explicit ProgressButton(const Glib::ustring& label);

  void setText(const Glib::ustring& label);
  [[nodiscard]] Glib::ustring text() const { return label_.get_text(); }
  void setBusy(bool busy);

 private:
  Gtk::Stack content_;
  Gtk::Label label_;
  Gtk::Spinner spinner_;
};

// Gives the keyboard focus to the first field under `root` that shows an
// error (a FormField's entry, a MultilineFormField's text), so a screen
// reader reads that field and its message; false when none shows one.
bool focusFirstFieldError(Gtk::Widget& root);

// What every form dialog and sheet is built from: the title, then the
// form's own rows (a text, fields), then the row of actions at the end.
// Once its filled action (the form's "Сохранить") has run and the form is
// still on screen with a field showing an error, the first such field takes
// the keyboard focus.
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
  // The same, for an action that runs a while.
  ProgressButton& addProgressAction(const Glib::ustring& label, ActionStyle style);

 private:
  void packAction(Gtk::Button& button, ActionStyle style);

  Glib::ustring titleText_;
  Gtk::Label title_;
  Gtk::Box rows_{Gtk::ORIENTATION_VERTICAL, 12};
  Gtk::Box actions_{Gtk::ORIENTATION_HORIZONTAL, 8};
};

}  // namespace klemvora
