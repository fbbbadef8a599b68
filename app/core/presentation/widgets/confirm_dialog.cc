#include "core/presentation/widgets/confirm_dialog.h"

#include <memory>
#include <utility>

namespace klemvora {

ConfirmDialog::ConfirmDialog(const Glib::ustring& title, const Glib::ustring& text, const Glib::ustring& confirmLabel)
    : FormScaffold(title), cancel_(addAction("Отмена", ActionStyle::text)), confirm_(addAction(confirmLabel, ActionStyle::danger)) {
  set_size_request(360, -1);
  addText(text);
}

ConfirmDialog& ConfirmDialog::show(DialogHandle& handle, AppOverlayHost* host, const Glib::ustring& title,
                                   const Glib::ustring& text, const Glib::ustring& confirmLabel,
                                   std::function<void()> onConfirm) {
  auto dialog = std::make_unique<ConfirmDialog>(title, text, confirmLabel);
  Gtk::Button& cancel = dialog->cancelButton();
  Gtk::Button& confirm = dialog->confirmButton();
  ConfirmDialog& shown = handle.show(host, std::move(dialog),
                                     {.title = title,
                                      .dismissal = {.onEscape = true, .onClickOutside = true},
                                      .initialFocus = &cancel});
  cancel.signal_clicked().connect([&handle] { handle.close(); });
  confirm.signal_clicked().connect([&handle, onConfirm = std::move(onConfirm)] {
    // Closed first: what follows may show a toast or leave the page.
    const auto run = onConfirm;
    handle.close();
    if (run) run();
  });
  return shown;
}

}  // namespace klemvora
