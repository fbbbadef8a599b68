#include "core/presentation/dialog_layer.h"

#include <utility>

namespace klemvora {

DialogHandle::~DialogHandle() {
  if (!content_) return;
  if (const auto host = host_.lock(); host && *host != nullptr) (*host)->closeDialog(*content_);
}

void DialogHandle::present(AppOverlayHost* host, std::unique_ptr<Gtk::Widget> dialog, DialogOptions options) {
  close();
  if (host == nullptr) return;
  host_ = host->handle();
  content_ = std::move(dialog);
  auto& dismissal = options.dismissal;
  if ((dismissal.onEscape || dismissal.onClickOutside) && !dismissal.dismiss) {
    // The host runs it from an idle, and only while this dialog is shown,
    // so the handle is still there.
    dismissal.dismiss = [this] { close(); };
  }
  host->showDialog(*content_, std::move(options));
}

void DialogHandle::close() {
  if (!content_) return;
  std::shared_ptr<Gtk::Widget> closing(std::move(content_));
  if (const auto host = host_.lock(); host && *host != nullptr) (*host)->closeDialog(*closing);
  // Destroyed later: this may run inside one of the dialog's own handlers.
  Glib::signal_idle().connect_once([closing] {});
}

}  // namespace klemvora
