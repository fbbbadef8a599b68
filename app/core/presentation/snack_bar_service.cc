/*
 * Passes a toast to the overlay host, dropping it when the weak handle has expired or holds null.
 */
#include "core/presentation/snack_bar_service.h"

namespace klemvora {

void SnackBarService::showSnackBar(ToastStyle style, const Glib::ustring& message) const {
  const auto host = host_.lock();
  if (!host || *host == nullptr) return;
  (*host)->showToast(message, style);
}

}  // namespace klemvora
