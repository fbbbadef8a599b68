#pragma once

// The one way to show a dialog or a bottom sheet.
//
// A screen keeps a DialogHandle as a member and shows its dialog through it:
//
//   class MyScreen : public Gtk::Box {
//     DialogHandle confirm_;
//     void askToDelete() {
//       auto& form = confirm_.show(overlayHost, std::make_unique<MyConfirmForm>(...),
//                                  {.title = "Удалить запись?",
//                                   .dismissal = {.onEscape = true, .onClickOutside = true}});
//       form.okButton().signal_clicked().connect([this] { confirm_.close(); });
//     }
//   };
//
// The handle owns the dialog's widget. The dialog is modal for the pointer,
// the keyboard and the accessibility bus, has the dialog role and its title
// as its name, takes the focus (initialFocus, else defaultWidget, else its
// first control), closes on Escape and on a click outside when its dismissal
// says so (by default through close()), activates its default widget on Enter
// in a field, and gives the focus back to the control that opened it. It
// closes when the handle goes, so a screen that leaves takes its dialog
// along. close() may be called from the dialog's own handlers.

#include <gtkmm.h>

#include <memory>

#include "core/presentation/app_overlay_host.h"

namespace klemvora {

class DialogHandle {
 public:
  DialogHandle() = default;
  ~DialogHandle();
  DialogHandle(const DialogHandle&) = delete;
  DialogHandle& operator=(const DialogHandle&) = delete;

  // Shows `dialog` on `host` (the window's root view; screens reach it
  // through the navigator key), in place of what this handle showed
  // before. Without a host nothing is shown.
  template <class W>
  W& show(AppOverlayHost* host, std::unique_ptr<W> dialog, DialogOptions options) {
    W& widget = *dialog;
    present(host, std::move(dialog), std::move(options));
    return widget;
  }

  // Takes the dialog off the screen; its widget is destroyed once the
  // current event is handled. Nothing happens when none is shown.
  void close();

  [[nodiscard]] bool shown() const { return content_ != nullptr && content_->get_parent() != nullptr; }
  // The dialog while it is on screen, else null.
  template <class W>
  [[nodiscard]] W* get() const {
    return shown() ? dynamic_cast<W*>(content_.get()) : nullptr;
  }

 private:
  void present(AppOverlayHost* host, std::unique_ptr<Gtk::Widget> dialog, DialogOptions options);

  AppOverlayHost::Handle host_;
  std::unique_ptr<Gtk::Widget> content_;
};

}  // namespace klemvora
