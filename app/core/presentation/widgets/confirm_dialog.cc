#include "core/presentation/widgets/confirm_dialog.h"

#include <glib.h>

#include <exception>
#include <string>
#include <utility>

namespace klemvora {

ConfirmDialog::ConfirmDialog(const Glib::ustring& title, const Glib::ustring& text, const Glib::ustring& confirmLabel)
    : FormScaffold(title),
      cancel_(addAction("Отмена", ActionStyle::text)),
      confirm_(addProgressAction(confirmLabel, ActionStyle::danger)) {
  set_size_request(360, -1);
  addText(text);
}

void ConfirmDialog::setBusy(bool busy) {
  busy_ = busy;
  cancel_.set_sensitive(!busy);
  confirm_.set_sensitive(!busy);
  confirm_.setBusy(busy);
}

ConfirmDialog& ConfirmDialog::show(DialogHandle& handle, AppOverlayHost* host, std::unique_ptr<ConfirmDialog> dialog,
                                   Options options) {
  ConfirmDialog& shown = *dialog;
  // The host asks only while this dialog is shown, and the handle owns it then.
  const auto dismiss = [&handle, &shown] {
    if (!shown.busy()) handle.close();
  };
  handle.show(host, std::move(dialog),
              {.title = shown.title(),
               .dismissal = {.onEscape = true, .onClickOutside = options.dismissOnClickOutside, .dismiss = dismiss},
               .initialFocus = &shown.cancel_});
  shown.cancel_.signal_clicked().connect(dismiss);
  if (!options.work) {
    shown.confirm_.signal_clicked().connect([&handle, onConfirm = std::move(options.onConfirm)] {
      // Closed first: what follows may show a toast or leave the page.
      const auto run = onConfirm;
      handle.close();
      if (run) run();
    });
    return shown;
  }
  shown.confirm_.signal_clicked().connect([&handle, &shown, options = std::move(options)] {
    // A second press while it runs (the button may be pressed from code or
    // before its insensitivity is drawn) starts nothing.
    if (shown.busy()) return;
    shown.setBusy(true);
    // After the frame that shows it busy, and after the input that came
    // before it (an Escape asks through an idle: it finds the dialog busy).
    Glib::signal_idle().connect(
        [alive = shown.life_.token(), &handle, &shown, options] {
          if (alive) shown.runWork(handle, options);
          return false;
        },
        Glib::PRIORITY_LOW);
  });
  return shown;
}

ConfirmDialog& ConfirmDialog::show(DialogHandle& handle, AppOverlayHost* host, const Glib::ustring& title,
                                   const Glib::ustring& text, const Glib::ustring& confirmLabel,
                                   std::function<void()> onConfirm) {
  return show(handle, host, std::make_unique<ConfirmDialog>(title, text, confirmLabel),
              {.onConfirm = std::move(onConfirm)});
}

void ConfirmDialog::runWork(DialogHandle& handle, const Options& options) {
  // The work may take the page, and this dialog with it, away.
  const AliveToken alive = life_.token();
  const std::string what = title();
  bool done = false;
  try {
    done = options.work();
  } catch (const std::exception& error) {
    g_warning("%s: %s", what.c_str(), error.what());
  }
  // Still on screen means still the handle's own (taking it off or showing
  // another one unparents it), so the handle is still there.
  if (alive && get_parent() != nullptr) {
    if (done || !options.keepOpenOnFailure) {
      handle.close();
    } else {
      setBusy(false);
      // The focus left the buttons as they went insensitive; without it in
      // the dialog, Escape would not reach it.
      auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
      Gtk::Widget* focus = window != nullptr ? window->get_focus() : nullptr;
      if (focus == nullptr || !focus->is_ancestor(*this)) cancel_.grab_focus();
    }
  }
  if (options.answered) options.answered(done);
}

}  // namespace klemvora
