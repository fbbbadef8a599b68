#pragma once

#include <gtkmm.h>

#include <functional>

#include "core/presentation/dialog_layer.h"
#include "core/presentation/widgets/form_scaffold.h"

namespace klemvora {

// A question before a destructive action ("Удалить студента?"): its text,
// "Отмена" and the action's button in the error colour.
class ConfirmDialog : public FormScaffold {
 public:
  ConfirmDialog(const Glib::ustring& title, const Glib::ustring& text, const Glib::ustring& confirmLabel);

  [[nodiscard]] Gtk::Button& cancelButton() { return cancel_; }
  [[nodiscard]] Gtk::Button& confirmButton() { return confirm_; }

  // Shows the question through `handle`. The focus starts on "Отмена", so
  // Enter right away changes nothing; Escape and a click outside dismiss it.
  // `onConfirm` runs once the dialog has closed.
  static ConfirmDialog& show(DialogHandle& handle, AppOverlayHost* host, const Glib::ustring& title,
                             const Glib::ustring& text, const Glib::ustring& confirmLabel,
                             std::function<void()> onConfirm);

 private:
  Gtk::Button& cancel_;
  Gtk::Button& confirm_;
};

}  // namespace klemvora
