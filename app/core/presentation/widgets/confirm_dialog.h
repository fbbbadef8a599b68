#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>

#include "core/presentation/dialog_layer.h"
#include "core/presentation/widgets/form_scaffold.h"
#include "platform/lifeline.h"

namespace klemvora {

// A question before a destructive action ("Удалить студента?"): its text,
// "Отмена" and the action's button in the error colour.
class ConfirmDialog : public FormScaffold {
 public:
  // How the question is answered.
  struct Options {
    // A plain question: runs once the dialog has closed.
    std::function<void()> onConfirm{};
    // A delete: runs with the dialog still on screen and busy ("Отмена" and
    // the action disabled, a spinner in place of the action's label, neither
    // Escape nor a click outside closing it), from after the busy dialog has
    // been drawn and the input that came meanwhile has been handled; true
    // when it did what it says, an exception counting as false. It runs once
    // however often the action is pressed. Then the dialog closes, or with
    // keepOpenOnFailure stays, idle again, after a false; and `answered`
    // hears the outcome, also when the dialog was taken away meanwhile.
    std::function<bool()> work{};
    std::function<void(bool done)> answered{};
    bool keepOpenOnFailure = false;
    // A click outside closes it while it is not busy; Escape and "Отмена" always do then.
    bool dismissOnClickOutside = true;
  };

  ConfirmDialog(const Glib::ustring& title, const Glib::ustring& text, const Glib::ustring& confirmLabel);

  [[nodiscard]] Gtk::Button& cancelButton() { return cancel_; }
  [[nodiscard]] ProgressButton& confirmButton() { return confirm_; }
  // While its work runs.
  [[nodiscard]] bool busy() const { return busy_; }
  // Rows of a dialog's own that must not change while it is busy override
  // this and call it.
  virtual void setBusy(bool busy);

  // Shows `dialog` through `handle`. The focus starts on "Отмена", so Enter
  // right away changes nothing.
  static ConfirmDialog& show(DialogHandle& handle, AppOverlayHost* host, std::unique_ptr<ConfirmDialog> dialog,
                             Options options);
  // A plain question, which Escape and a click outside dismiss.
  static ConfirmDialog& show(DialogHandle& handle, AppOverlayHost* host, const Glib::ustring& title,
                             const Glib::ustring& text, const Glib::ustring& confirmLabel,
                             std::function<void()> onConfirm);

 private:
  void runWork(DialogHandle& handle, const Options& options);

  Gtk::Button& cancel_;
  ProgressButton& confirm_;
  bool busy_ = false;
  Lifeline life_;
};

}  // namespace klemvora
