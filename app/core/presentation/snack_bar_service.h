#pragma once

#include <glibmm/ustring.h>

#include "core/presentation/app_overlay_host.h"

namespace klemvora {

// The application's short messages. Each toast is drawn in the root view's
// toast layer and belongs to no page or dialog, so it survives a change of
// page and the closing of the dialog that showed it. The service holds only a
// weak reference to the root view: before the view exists, and after it is
// gone, messages are dropped silently.
class SnackBarService {
 public:
  explicit SnackBarService(AppOverlayHost::Handle host) : host_(std::move(host)) {}

  void showSuccess(const Glib::ustring& message) const { showSnackBar(ToastStyle::success, message); }
  void showError(const Glib::ustring& message) const { showSnackBar(ToastStyle::error, message); }
  void showDefault(const Glib::ustring& message) const { showSnackBar(ToastStyle::inverse, message); }

  // Shows one toast and returns at once.
  void showSnackBar(ToastStyle style, const Glib::ustring& message) const;

 private:
  AppOverlayHost::Handle host_;
};

}  // namespace klemvora
