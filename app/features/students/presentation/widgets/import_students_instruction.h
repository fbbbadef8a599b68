#pragma once

#include <gtkmm.h>

namespace klemvora {

// The import page's outlined card "Инструкция": collapsed at first; opened,
// it tells which file is read, its columns and the form of their data.
class ImportStudentsInstruction : public Gtk::Frame {
 public:
  ImportStudentsInstruction();

  [[nodiscard]] Gtk::Expander& expander() { return expander_; }

 private:
  Gtk::Expander expander_;
  Gtk::Box header_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Box body_{Gtk::ORIENTATION_VERTICAL, 4};
};

}  // namespace klemvora
